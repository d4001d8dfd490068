#pragma once

#include "services/catables.h"
#include "waybills/fuvarlevel_nyomtatas.h"

namespace waybills {

// The waybill print's cursors through the program's facade.
class facade_print_tables : public print_tables {
public:
    explicit facade_print_tables(services::catables &ca) : ca_(ca) {}
    core::DataSession &session() override { return ca_.session(); }
    void open_pickup(db::filter where) override;
    void open_customer(db::filter where) override;
    void open_shipper(db::filter where) override;
    void open_consignee(db::filter where) override;
    void open_third_party(db::filter where) override;
    void close_pickup() override { ca_.close_pickup(); }
    void close_customer() override { ca_.close_customer(); }
    void close_shipper() override { ca_.close_shipper(); }
    void close_consignee() override { ca_.close_consignee(); }
    void close_third_party() override { ca_.close_third_party(); }
    core::Value execute_scalar_sql_command(const QString &sql, const std::vector<core::Value> &params) override
    {
        return ca_.execute_scalar_sql_command(sql, params);
    }

private:
    services::catables &ca_;
};

// The facade has shown its box already when a load failed; the print stops there.
void require_open(core::DataSession &s, const char *alias);

} // namespace waybills
