#pragma once

#include "core/cursor.h"
#include "core/value.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace services {
class catables;
}

namespace depot {

// A courier's run of a day: the printed delivery list with its two
// acknowledgement forms and the day's dispatch rows, or the run exported
// unmerged to a spreadsheet, or staged once per shipment for DPD. Reads the
// globals couriername and alk_kod; holds no cursor open when it returns.
class riport_kiszallitasi_lista {
public:
    // reports_folder: where the three layouts lie; empty, the reports folder of
    // the working folder (never the report folder of the settings).
    explicit riport_kiszallitasi_lista(services::catables &ca, QWidget *parent = nullptr, QString reports_folder = {});

    // With neither flag the print run; with both the export, then the staging.
    void run(const core::Value &pdate, const core::Value &pcourier, bool exportalashoz = false, bool dpd = false);

    // The day and the courier as the program takes them: the day as yyyy-mm-dd
    // (or a date), the courier as a whole number; none after the refusal box.
    struct arguments {
        QDate day;
        int courier = 0;
    };
    static std::optional<arguments> checked_arguments(const core::Value &pdate, const core::Value &pcourier);

    // What the run loads for every stop: the columns the program relies on (the
    // parties, addresses, amounts and service flags it reads, those of the
    // tags). A stop's other columns, in cdelivery as in tmpDelivery, are read
    // by its key when one of them is first read.
    static const std::vector<QString> &run_columns();
    // The run downloaded and computed (tmpDelivery), ordered by waybill number
    // with the tag irsz; none when the run has no rows. `narrow`: the columns
    // the run loads for every stop; empty: all of them.
    std::unique_ptr<core::Cursor> prepare(const arguments &a, const std::vector<QString> &narrow = run_columns());
    // The stops merged (cDelivery) from tmpDelivery, in the list order.
    static std::unique_ptr<core::Cursor> merge(core::Cursor &tmp);
    // Replaces the day's dispatch rows of the courier by the delivery stops of
    // tmpDelivery in one unit of work; false (after the server's box) when it
    // rolled back and the old rows stay.
    bool replace_dispatches(core::Cursor &tmp, const arguments &a);
    // The three layouts over cDelivery, each in the preview.
    // False when a layout could not be printed (the box has said why).
    bool print(core::Cursor &cdelivery);
    void export_run(core::Cursor &tmp);

    struct staging_result {
        int pickups = 0, deliveries = 0;
        QStringList not_staged;  // waybill numbers that lack an address part
    };
    staging_result stage(core::Cursor &tmp, const arguments &a);

    // The DPD product code of a shipment.
    static QString product_code(int service_id, const QString &tracking_number, const core::Decimal &cod, bool document_handling,
                                bool return_goods);

    // The list order's key: live returns first, then the postal code as text, then the name.
    static core::Value list_order_key(const core::row_view &r);

private:
    services::catables &ca_;
    QWidget *parent_;
    QString reports_;
};

} // namespace depot
