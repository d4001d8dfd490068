#pragma once

#include "ui/list_grid/filter_header.h"
#include "ui/list_grid/list_grid_model.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QWidget>
#include <functional>

namespace ui {

// What a screen switches on for its list grid.
struct list_grid_features {
    bool sorting = true;         // header clicks: ascending, descending, unsorted
    bool filters = true;         // a filter line under every header
    bool search = true;          // the search bar (Ctrl+F, header menu)
    bool column_chooser = true;  // show and hide columns from the header menu
    bool export_xlsx = true;     // "Excel export" of the shown rows
    bool templates = true;       // saved filter templates
    bool keep_layout = true;     // the user's column order and widths per screen
};

// The list control of every list screen: a table view over a cursor with header
// sorting, column filters, search, a column chooser, the user's column layout
// kept per screen, export of the shown rows to .xlsx (a screen may put its own
// export in its place) and saved filter templates, each switchable. attach()
// again after a screen rebuilds its columns; the layout and filters follow.
class list_grid : public QWidget {
    Q_OBJECT
public:
    // `screen` names the screen in the stored layouts and templates.
    explicit list_grid(const QString &screen, QWidget *parent = nullptr);
    ~list_grid() override;

    void set_features(const list_grid_features &f);
    const list_grid_features &features() const { return features_; }

    void attach(core::Cursor &cursor, std::vector<grid_column> columns);
    void detach();

    QTableView *view() const { return view_; }
    list_grid_model *model() const { return model_; }
    filter_header *header() const { return header_; }

    // The record of the current row, -1 when none; moving the grid moves the cursor.
    int current_recno() const;
    bool select_recno(int recno);
    // The cursor's current record becomes the grid's current row.
    void follow_cursor();

    void set_column_filter(int column, const QString &text);
    QString column_filter(int column) const;
    void clear_filters();

    // The first shown row from the top (search) or after the current row
    // (search_next) with a cell that holds the text; false and "Nincs találat!"
    // when there is none.
    bool search(const QString &text);
    bool search_next();
    void show_search_bar();
    QLineEdit *search_box() const { return search_box_; }
    QLabel *search_status() const { return search_status_; }

    // The header's menu: search, filters, templates, export and at most ten
    // columns to show or hide, as the features allow.
    QMenu *build_header_menu(QWidget *parent);
    void set_column_visible(int column, bool visible);
    static constexpr int chooser_limit = 10;

    // Writes the shown rows, shown columns in their shown order, headers first.
    bool export_visible(const QString &path, QString *error = nullptr) const;
    // Replaces the export of the "Excel export" entry.
    void set_export_handler(std::function<void()> handler) { export_handler_ = std::move(handler); }
    void run_export();

    QStringList templates() const;
    void save_template(const QString &name);
    bool apply_template(const QString &name);
    void remove_template(const QString &name);

    void save_layout() const;
    void restore_layout();

    // The store of layouts and templates (tests, other installations).
    static void set_store_file(const QString &path);
    static QString store_file();

Q_SIGNALS:
    void current_row_changed(int recno);
    // Enter or a double click on a row.
    void row_activated(int recno);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void header_clicked(int logical);
    void apply_features();
    void update_sort_indicator();
    QString key_prefix() const;
    int find_from(int start_row, const QString &text) const;
    // The width the grid's own fit gives a column (caption and cells).
    int fitted_width(int logical) const;
    // A column's width without the spare width it was given.
    int base_width(int logical) const;
    // Per column: its width is not the grid's own fit (the user, or the screen, set it).
    std::vector<bool> own_widths() const;
    // Width left over right of the columns goes to the widest text column the
    // grid fitted itself (else to the last one); taken back first on every call.
    void fit_spare();

    QString screen_;
    list_grid_features features_;
    QTableView *view_;
    filter_header *header_;
    list_grid_model *model_;
    QWidget *search_bar_;
    QLineEdit *search_box_;
    QLabel *search_status_;
    QString last_search_;
    std::function<void()> export_handler_;
    int remembered_recno_ = -1;
    int spare_column_ = -1;
    int spare_base_ = 0;
    int spare_extra_ = 0;
    bool attached_ = false;
    bool attaching_ = false;
};

} // namespace ui
