#pragma once

#include "customers/cim_nyomtatas_rules.h"
#include "services/catables.h"

namespace customers {

// The label list's customer cursor through the program's facade.
class facade_label_tables : public label_tables {
public:
    explicit facade_label_tables(services::catables &ca) : ca_(ca) {}
    core::DataSession &session() override { return ca_.session(); }
    void open_customer(db::filter where) override;
    void close_customer() override { ca_.close_customer(); }

private:
    services::catables &ca_;
};

} // namespace customers
