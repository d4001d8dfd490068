#pragma once

#include "core/value.h"
#include "shell/feltoltes_rules.h"
#include "ui/toolbar.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTabWidget;

namespace shell {

// The twin upload forms: `feltoltes` is modal, uses passive data connections
// and gives the bytes sent; `feltoltes_hatterben` runs in the background with
// active data connections.
class feltoltes : public QDialog {
    Q_OBJECT
public:
    enum class twin { modal, background };

    feltoltes(twin kind, const platform::ftp_settings &settings, const QString &source, const QString &target,
              QWidget *parent = nullptr);
    ~feltoltes() override;

    // The opening checks: level 4 (the menu row's), a source and a target that
    // are texts (else silently nothing), a source that exists. The modal twin
    // returns the bytes of the last progress event; the background one 0 at once.
    static qint64 open(twin kind, const core::Value &source, const core::Value &target, QWidget *main_window = nullptr);
    // A relative source lies in the working folder.
    static QString source_path(const QString &source);

    feltoltes_rules &rules() { return rules_; }
    twin kind() const { return kind_; }

    static constexpr int start_after_ms = 500;

    QTabWidget *pgfFtp = nullptr;
    QLabel *lblAllapot = nullptr;
    QLabel *lblHaladas = nullptr;
    QPushButton *cmdMegszakitas = nullptr;
    QPushButton *cmdInditas = nullptr;

    // Sits along the bottom edge of the main window.
    void place(const QWidget *main_window);
    void done(int r) override;

private:
    twin kind_;
    feltoltes_rules rules_;
    ui::toolbar_off toolbar_;
};

} // namespace shell
