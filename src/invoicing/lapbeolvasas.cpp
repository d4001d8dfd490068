/*
 * Shows the dialog that scans one page and previews it. The widgets collect the device and colour
 * choice, the rules object does the scan and keeps the resulting file path, and the preview is
 * redrawn from that file after each attempt and on each resize. Status texts come back through a
 * callback, which also keeps the window painted while the scan blocks. The caller reads the path
 * from vissza() after the dialog closes.
 */
#include "invoicing/lapbeolvasas.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace invoicing {

// An empty work folder falls back to the system's temporary directory.
lapbeolvasas::lapbeolvasas(QString device, QWidget *parent, QString work_folder)
    : QDialog(parent), rules_(work_folder.isEmpty() ? QDir::tempPath() : work_folder), device_(std::move(device))
{
    setObjectName(QStringLiteral("lapbeolvasas"));
    setWindowTitle(QString::fromUtf8("Lap beolvasás"));
    setModal(true);

    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    cmdScan = new QPushButton(QString::fromUtf8("Lap beolvasás"), this);
    cmdScan->setObjectName(QStringLiteral("cmdScan"));
    // Buttons in a QDialog are auto-default unless told otherwise; without this, Enter could start
    // a scan.
    cmdScan->setAutoDefault(false);
    top->addWidget(cmdScan);
    auto *colours = new QGroupBox(this);
    auto *cl = new QHBoxLayout(colours);
    ogSzin = new QButtonGroup(this);
    ogSzin->setObjectName(QStringLiteral("ogSzin"));
    const QStringList options = {QStringLiteral("Mindegy"), QString::fromUtf8("Fekete-fehér"), QString::fromUtf8("Szürke"),
                                 QString::fromUtf8("16 szín")};
    for (int i = 0; i < options.size(); ++i) {
        auto *b = new QRadioButton(options[i], colours);
        // The button id is the position in the list and is later cast to colour_option, so the
        // order of the texts must match the order of the enum.
        ogSzin->addButton(b, i);
        cl->addWidget(b);
    }
    ogSzin->button(0)->setChecked(true);
    top->addWidget(colours);
    chkScannerValasztas = new QCheckBox(QString::fromUtf8("Lapolvasó választás"), this);
    chkScannerValasztas->setObjectName(QStringLiteral("chkScannerValasztas"));
    top->addWidget(chkScannerValasztas);
    top->addStretch(1);
    cmdOK = new QPushButton(QString::fromUtf8("Menté&s"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setAutoDefault(false);
    top->addWidget(cmdOK);
    v->addLayout(top);

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    // The tiny minimum and the ignored size policy keep the picture from driving the layout.
    // Otherwise a page scaled to the label would stop the dialog from being made smaller.
    Image2->setMinimumSize(1, 1);
    Image2->setAlignment(Qt::AlignCenter);
    Image2->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    v->addWidget(Image2, 1);
    statusz = new QStatusBar(this);
    statusz->setSizeGripEnabled(false);
    v->addWidget(statusz);
    resize(640, 800);

    rules_.status = [this](const QString &text) {
        statusz->showMessage(text);
        // The scan runs inside the click handler, so the new text is painted just because events
        // are processed here. User input is left out, so a second click cannot start a scan within
        // the running one.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    // Default chooser, held in a public member so that it can be replaced. Cancelling gives an
    // empty name, which scan() takes as giving up.
    choose_device = [this](const std::vector<platform::scanner_device> &devices) {
        QStringList names;
        for (const auto &d : devices)
            names << d.name;
        bool ok = false;
        const QString chosen = QInputDialog::getItem(this, QString::fromUtf8("Lapolvasó választás"), QString::fromUtf8("Lapolvasó:"),
                                                     names, 0, false, &ok);
        return ok ? chosen : QString();
    };
    connect(cmdScan, &QPushButton::clicked, this, [this] { scan(); });
    // Closes the dialog whether or not a page was scanned, so the caller must be ready for an
    // empty vissza().
    connect(cmdOK, &QPushButton::clicked, this, [this] { accept(); });
}

// Picks the device, runs the scan and refreshes the preview. A device chosen from the list counts
// for this scan alone, since device_ is not changed.
void lapbeolvasas::scan()
{
    platform::scanner s;
    QString device = device_;
    // Devices are listed just when needed: for an explicit choice or when no device was
    // configured.
    if (chkScannerValasztas->isChecked() || device.isEmpty()) {
        const auto devices = s.devices();
        if (chkScannerValasztas->isChecked()) {
            // With the choice requested, an empty device list is handled like a cancelled choice.
            // Without it, the device name stays empty and the rules report that there is no
            // scanner.
            device = devices.empty() ? QString() : choose_device(devices);
            if (device.isEmpty()) {
                rules_.cancelled();
                show_page();
                return;
            }
        } else if (!devices.empty()) {
            device = devices.front().name;
        }
    }
    // checkedId() is -1 when no button is checked; the lower bound turns that into the first
    // option.
    rules_.scan(s, device, static_cast<lapbeolvasas_rules::colour_option>(std::max(0, ogSzin->checkedId())));
    show_page();
}

// Reads the file again on each call, so scaling starts from the full picture and not from an
// earlier reduced one. The page is stretched to the label without keeping its proportions, and an
// empty path or unreadable file clears the preview.
void lapbeolvasas::show_page()
{
    const QPixmap page = vissza().isEmpty() ? QPixmap() : QPixmap(vissza());
    Image2->setPixmap(page.isNull() ? QPixmap() : page.scaled(Image2->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void lapbeolvasas::resizeEvent(QResizeEvent *event)
{
    // The base class goes first; the preview is then scaled to the label's current size.
    QDialog::resizeEvent(event);
    show_page();
}

} // namespace invoicing
