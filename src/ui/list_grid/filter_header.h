#pragma once

#include <QHeaderView>
#include <QLineEdit>
#include <vector>

namespace ui {

// A horizontal header with a filter line under every section; the lines follow
// the sections when they are moved, resized, hidden or scrolled.
class filter_header : public QHeaderView {
    Q_OBJECT
public:
    explicit filter_header(QWidget *parent = nullptr);

    void set_filter_count(int n);
    void set_filters_shown(bool shown);
    bool filters_shown() const { return shown_; }
    QLineEdit *filter_edit(int logical) const;
    void set_filter_text(int logical, const QString &text);

    QSize sizeHint() const override;
    // Puts the filter lines under their sections (also after a scroll).
    void place_filters();

Q_SIGNALS:
    void filter_edited(int logical, const QString &text);

protected:
    void updateGeometries() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int filter_height() const;

    std::vector<QLineEdit *> edits_;
    bool shown_ = true;
};

} // namespace ui
