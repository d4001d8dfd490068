#pragma once

#include "core/cursor.h"
#include "core/decimal.h"
#include "core/value.h"
#include "db/filter.h"
#include "services/catables.h"

#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace tariffs {

// One price of the additional services on page 1: its column of
// tariff_delivery_options and its caption, in the table's column order.
struct service_price_field {
    const char *column;
    const char *caption;
    bool hidden;       // loaded and saved, never shown
    bool half_limit;   // at most 50000 instead of 99999.99
};
const std::array<service_price_field, 25> &service_price_fields();

// The band and extra grids of pages 2 to 8.
enum class tariff_grid { insurance_plus, pay_at_delivery, rshipment, weight, weight_extra, tray, tray_extra, pallet, pallet_extra };
constexpr int tariff_grid_count = 9;

// The values of the set's tariff_extra row shown on pages 2, 3, 5 and 7.
enum class extra_field {
    insurance_plus_value,
    insurance_plus_price,
    pay_at_delivery_value,
    pay_at_delivery_price,
    rshipment_value,
    rshipment_price,
    value_minimum,
    value_percent,
    value_maximum,
};
constexpr int extra_field_count = 9;

// The type and service filter of page 4, 6 or 8.
struct grid_filter {
    bool type_ticked = false;
    core::Value type;
    bool service_ticked = false;
    core::Value service;
};

// The rules of "Tarifálás": which tariff set is shown (the normal or the
// promotional base set, or one customer's own), the eight loaders that bring a
// set's eleven tables into the pages, the default and copied rows every set
// needs, the band extrapolation, filters and deletion of the grids, and the
// save and deletion of a whole set. The form shows what is held here.
class tarifalas_rules {
public:
    explicit tarifalas_rules(services::catables &ca);
    ~tarifalas_rules();
    tarifalas_rules(const tarifalas_rules &) = delete;
    tarifalas_rules &operator=(const tarifalas_rules &) = delete;

    // Tariffs are money: central users and above; the others get the refusal box.
    static bool access_allowed();

    // Loads the normal base set and fills the filter lists; page 8 is fixed to type 3.
    void open();
    // Closes the tariff, service and shipment-type cursors (grid edits are written
    // as their cursors close) and drops the base-set copy and the filter lists.
    void close();

    // "Alap tarifa" (1) and "Akciós tarifa" (3).
    void load_base_set(int tariff_id);
    // The chooser's answer: -1 (cancelled) changes nothing; otherwise the
    // customer's own set is loaded, after the base set its kind needs.
    bool choose_customer(int customer_id);

    const core::Value &customerid() const { return customerid_; }
    int tariffid() const { return tariffid_; }
    int tarifatipus() const { return tarifatipus_; }
    int tariff_type_id() const { return tariff_type_id_; }
    const QString &name_text() const { return name_text_; }
    const QString &kind_label() const { return kind_label_; }
    const QString &code_label() const { return code_label_; }
    bool marker_shown() const { return marker_shown_; }
    bool delete_enabled() const { return delete_enabled_; }
    bool page_enabled(int page) const;
    // The filter of the set shown: its rows with this tariff id and no customer,
    // or the customer's rows whatever their tariff id.
    db::filter set_filter() const;

    // The loaders, each with the filter of one set.
    void load_delivery_options(const db::filter &f);
    void load_insurance_plus(const db::filter &f);
    void load_tariff_extra(const db::filter &f);
    void load_pay_at_delivery(const db::filter &f);
    void load_weight(const db::filter &f);
    void load_rshipment(const db::filter &f);
    void load_pallet(const db::filter &f);
    void load_tray(const db::filter &f);

    core::Cursor *cursor(tariff_grid g) const;
    // False while a loader could not write a row its grid needs.
    bool grid_bound(tariff_grid g) const { return bound_[static_cast<size_t>(g)]; }
    static int page_of(tariff_grid g);

    // Page 1: a price, null when not given.
    const core::Value &price(int field) const { return prices_[static_cast<size_t>(field)]; }
    // "Nincs megadva" for an empty price, else the price with a decimal comma.
    QString price_text(int field) const;
    static core::Decimal price_limit(int field);
    // The price a typed value gives: empty text an empty price; nothing for a
    // negative price, one above the field's limit or with more than two decimals.
    static std::optional<core::Value> typed_price(int field, const core::Value &v);
    // False (nothing changes) where typed_price gives nothing.
    bool set_price(int field, const core::Value &v);

    // Pages 2, 3, 5 and 7: the values of the tariff_extra row.
    const core::Value &extra(extra_field f) const { return extras_[static_cast<size_t>(f)]; }
    static const char *extra_column(extra_field f);
    QString extra_text(extra_field f) const;
    bool set_extra(extra_field f, const core::Value &v);

    // A number typed into a grid cell, by the cell's mask: eight whole digits and
    // `decimals` decimals. Empty text is an empty value.
    static bool grid_number(const QString &text, int decimals, core::Value &out, QString &refusal);

    // The filters of pages 4, 6 and 8.
    const grid_filter &filter(int page) const;
    static bool filter_type_fixed(int page) { return page == 8; }
    // A choice in a list ticks its box and applies the filter.
    void pick_filter_type(int page, const core::Value &id);
    void pick_filter_service(int page, const core::Value &id);
    // A click on a box always leaves it unticked, clears its list and applies the filter.
    void clear_filter_type(int page);
    void clear_filter_service(int page);
    bool shown(tariff_grid g, int recno) const;
    // The rows the grid shows, in its order.
    std::vector<int> shown_rows(tariff_grid g) const;

    // "Új rekord" of a grid: the next band, or the next extra row; committed at once.
    bool new_row(tariff_grid g);
    // "Törlés": the current row unless it is the table's last; the cursor is
    // committed either way.
    bool delete_row(tariff_grid g);
    // "Viszonylat értékek": the BP-BP price into the other two on the shown weight bands.
    bool copy_bp_prices();
    // "Mentés": the two one-row tables from the fields and the set's tariff id
    // on every row of the customer, in one unit of work.
    bool save();
    // "Tarifa törlése": every row of the shown customer, in one unit of work.
    bool delete_customer_tariff();

    // The form's part: a grid lets go of its cursor before the cursor closes,
    // binds to it again after a load, and is redrawn after its rows changed.
    std::function<void(tariff_grid)> unbind_grid;
    std::function<void(tariff_grid)> bind_grid;
    std::function<void(tariff_grid)> redraw_grid;
    // While a grid action works on the cursor the grid lets go of it (true) and
    // binds to it again afterwards (false), following the cursor's current row.
    std::function<void(tariff_grid, bool paused)> pause_grid;
    // The fields of page 1 or of pages 2, 3, 5 and 7 were loaded.
    std::function<void()> fields_loaded;
    // A whole set was loaded: labels, pages and page 1 as the active page.
    std::function<void()> set_loaded;

private:
    struct grid_info;
    class grid_pause;
    static const grid_info &info(tariff_grid g);
    core::Cursor *find(const char *alias) const;
    bool reopen(tariff_grid g, const db::filter &f);
    bool reopen_table(const char *table, const db::filter &f);
    void reread(const char *table);
    std::optional<QString> locked_unit(const char *table, const std::function<void(db::Connection &)> &work);
    bool write_default(const char *table, const char *columns, const char *values, const char *failed);
    void load_group(const db::filter &f, tariff_grid bands, tariff_grid extra, const char *band_copy, const char *extra_copy);
    bool copy_base_rows(tariff_grid g, const char *copy_alias);
    void keep_base_copy(tariff_grid g, const char *copy_alias);
    void drop_base_copy();
    void fill_filter_lists();
    void apply_filter(int page);
    void unbind(tariff_grid g);
    void bound(tariff_grid g);
    bool commit_grid(tariff_grid g, const QString &failed);
    void after_new_rows(tariff_grid g);
    void run_loaders(const db::filter &f, bool customer_order);
    void show_pages_by_mode();
    void refuse(const QString &failed, const QString &server) const;

    services::catables &ca_;
    core::Value customerid_;
    int tariffid_ = 1;
    int tarifatipus_ = 0;
    int tariff_type_id_ = 1;
    QString name_text_;
    QString kind_label_;
    QString code_label_ = QStringLiteral("Ügyfélkód: ");
    bool marker_shown_ = false;
    bool delete_enabled_ = false;
    std::array<bool, 10> pages_{};
    std::array<bool, tariff_grid_count> bound_{};
    std::array<core::Value, 25> prices_;
    std::array<core::Value, extra_field_count> extras_;
    std::array<grid_filter, 3> filters_;
    bool closed_ = false;
};

} // namespace tariffs
