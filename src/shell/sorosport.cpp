/*
 * Two modal dialogs for the scale's serial port: one edits and saves the stored settings, the
 * other opens the port and lists the lines that arrive. Both fill their fields through
 * scale_port_rules::load(), but the test dialog never writes them back. In the test, start() makes
 * the port object, its signals lead to received() or to an error, and stop() takes it down. stop()
 * may be called at any time, and every way out of the test goes through it.
 */
#include "shell/sorosport.h"

#include "platform/serial_port.h"
#include "shell/first_start.h"
#include "ui/command_registry.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>
#include <stdexcept>

namespace shell {

namespace {

QSpinBox *port_spinner(const char *name, int value, QWidget *parent)
{
    auto *s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    // The spin box holds a value to this range, which also serves the R and S thresholds.
    s->setRange(scale_port_rules::lowest_port, scale_port_rules::highest_port);
    s->setValue(value);
    return s;
}

// A port that cannot be opened is the port control's error: the global error handler shows and logs it.
void port_error(const QString &message)
{
    // The exception is made but not thrown, so the handler gets it while the caller carries on and
    // can still return false.
    ui::report_unhandled(std::make_exception_ptr(std::runtime_error(message.toStdString())), QStringLiteral("sorosport"));
}

// The width of a text field of the settings record, as the program ships it.
int record_width(const char *field)
{
    // The schema is built once, on the first call. The field must be a name it contains, as the
    // index is used without a check.
    static const core::Schema shipped = shipped_settings_schema();
    return shipped.at(shipped.index_of(QString::fromLatin1(field))).type.length;
}

} // namespace

merleg_kommunikacio_beallitas::merleg_kommunikacio_beallitas(services::catables &ca, QWidget *parent)
    : QDialog(parent), rules_(ca)
{
    setObjectName(QStringLiteral("merleg_kommunikacio_beallitas"));
    setWindowTitle(QStringLiteral("Mérleg kommunikáció beállítás"));
    setModal(true);

    scale_port_settings s;
    // The result is not needed: a failed load has shown its message, and the form then opens with
    // the defaults of the struct.
    rules_.load(s);

    auto *port_group = new QGroupBox(QStringLiteral("  Soros port opciók  "), this);
    spnPort = port_spinner("spnPort", s.comport, port_group);
    txtParameterek = new QLineEdit(s.comsettings, port_group);
    txtParameterek->setObjectName(QStringLiteral("txtParameterek"));
    spnR = port_spinner("spnR", s.comrthreshold, port_group);
    spnS = port_spinner("spnS", s.comsthreshold, port_group);
    // USB adapters are /dev/ttyUSB… here: a device path may stand for the port number.
    txtEszkoz = new QLineEdit(s.comdevice, port_group);
    txtEszkoz->setObjectName(QStringLiteral("txtEszkoz"));
    auto *port_form = new QFormLayout(port_group);
    port_form->addRow(QStringLiteral("COM Port:"), spnPort);
    port_form->addRow(QStringLiteral("Parameters:"), txtParameterek);
    port_form->addRow(QStringLiteral("R:"), spnR);
    port_form->addRow(QStringLiteral("S:"), spnS);
    port_form->addRow(QStringLiteral("Eszköz:"), txtEszkoz);

    auto *type_group = new QGroupBox(QStringLiteral("  Mérleg típusa  "), this);
    optAd4406 = new QRadioButton(QStringLiteral("AD-4406"), type_group);
    optAd4406->setObjectName(QStringLiteral("optAd4406"));
    optRadwag = new QRadioButton(QStringLiteral("RADWAG WTC"), type_group);
    optRadwag->setObjectName(QStringLiteral("optRadwag"));
    (s.merleg_tipus == 2 ? optRadwag : optAd4406)->setChecked(true);
    auto *type_layout = new QVBoxLayout(type_group);
    type_layout->addWidget(optAd4406);
    type_layout->addWidget(optRadwag);

    cmdMentes = new QPushButton(QStringLiteral("Paraméterek mentése"), this);
    cmdMentes->setObjectName(QStringLiteral("cmdMentes"));
    cmdMentes->setAutoDefault(false);
    status = new QStatusBar(this);
    status->setSizeGripEnabled(false);

    auto *groups = new QHBoxLayout;
    groups->addWidget(port_group, 1);
    groups->addWidget(type_group);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addWidget(cmdMentes, 0, Qt::AlignRight);
    layout->addWidget(status);

    // clicked comes from the user's click and not from setChecked(), so selecting the stored type
    // above does not replace the stored parameters. A click on the type already chosen puts its
    // standard parameters back.
    connect(optAd4406, &QRadioButton::clicked, this, [this] { txtParameterek->setText(scale_port_rules::type_settings(1)); });
    connect(optRadwag, &QRadioButton::clicked, this, [this] { txtParameterek->setText(scale_port_rules::type_settings(2)); });
    connect(cmdMentes, &QPushButton::clicked, this, &merleg_kommunikacio_beallitas::save);
    // Keeps typed text within the record's width, so it is not too long when save() fits it to the
    // field. A longer text already in the box is cut.
    txtParameterek->setMaxLength(record_width("comsettings"));
    txtEszkoz->setMaxLength(record_width("comdevice"));
}

void merleg_kommunikacio_beallitas::save()
{
    scale_port_settings s;
    s.comport = spnPort->value();
    s.comsettings = txtParameterek->text();
    s.comrthreshold = spnR->value();
    s.comsthreshold = spnS->value();
    // The two radio buttons share a parent and exclude each other, so testing one of them is
    // enough.
    s.merleg_tipus = optRadwag->isChecked() ? 2 : 1;
    s.comdevice = txtEszkoz->text();
    // A failed save has given its reason or found no record; the dialog stays open with the input
    // intact.
    if (rules_.save(s))
        accept();
}

sorosport::sorosport(services::catables &ca, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("sorosport"));
    setWindowTitle(QStringLiteral("Soros port teszt"));
    setModal(true);

    scale_port_settings s;
    scale_port_rules(ca).load(s);
    // The dialog has no field for the device path, so it is kept here for start() to pass on
    // beside the port number.
    device_path_ = s.comdevice;

    spnPort = port_spinner("spnPort", s.comport, this);
    txtParameterek = new QLineEdit(s.comsettings, this);
    txtParameterek->setObjectName(QStringLiteral("txtParameterek"));
    // Not stored here, but the same parameters as the record's.
    txtParameterek->setMaxLength(record_width("comsettings"));
    spnR = port_spinner("spnR", s.comrthreshold, this);
    spnS = port_spinner("spnS", s.comsthreshold, this);
    cmdIndit = new QPushButton(QStringLiteral("Indít"), this);
    cmdIndit->setObjectName(QStringLiteral("cmdIndit"));
    cmdMegallit = new QPushButton(QStringLiteral("Megállít"), this);
    cmdMegallit->setObjectName(QStringLiteral("cmdMegallit"));
    for (QPushButton *b : {cmdIndit, cmdMegallit})
        b->setAutoDefault(false);
    lstSorok = new QListWidget(this);
    lstSorok->setObjectName(QStringLiteral("lstSorok"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("COM Port:"), spnPort);
    form->addRow(QStringLiteral("Pareméterek:"), txtParameterek);
    form->addRow(QStringLiteral("R:"), spnR);
    form->addRow(QStringLiteral("S:"), spnS);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdIndit);
    buttons->addWidget(cmdMegallit);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(lstSorok, 1);

    connect(cmdIndit, &QPushButton::clicked, this, [this] { start(); });
    connect(cmdMegallit, &QPushButton::clicked, this, &sorosport::stop);
}

// Covers a form destroyed without passing through done(); after done() there is no port left and
// the call does nothing.
sorosport::~sorosport()
{
    stop();
}

bool sorosport::start()
{
    // A second press of the start button begins afresh: the old port is closed and its unfinished
    // line dropped before a new one is made.
    stop();
    QString error;
    const QString device = platform::serial_device(spnPort->value(), device_path_, &error);
    port_ = new platform::serial_port(this);
    connect(port_, &platform::serial_port::received, this, &sorosport::received);
    // A failure while the port is running ends the test first and reports afterwards, so no open
    // port is left behind while the error is handled.
    connect(port_, &platform::serial_port::failed, this, [this](const QString &message) {
        stop();
        port_error(message);
    });
    // The thresholds have no counterpart in the port layer: they stay settings.
    if (device.isEmpty() || !port_->open(device, txtParameterek->text().trimmed())) {
        // The text is copied before stop(), which sets port_ to null. It comes from the device
        // lookup if that failed, otherwise from the port itself.
        const QString message = device.isEmpty() ? error : port_->error();
        stop();
        port_error(message);
        return false;
    }
    return true;
}

void sorosport::stop()
{
    if (!port_)
        return;
    port_->close();
    // The delete is deferred because stop() can run inside the port's own failed signal, where
    // deleting the sender at once would pull it away in mid-call.
    port_->deleteLater();
    port_ = nullptr;
    // Drops a half-received line. If "12" were kept, "34\r\n" from the next run would show as
    // "1234".
    buffer_ = received_lines();
}

void sorosport::received(const QByteArray &bytes)
{
    const QStringList lines = buffer_.add(bytes);
    // The bytes so far do not end a line; they stay in buffer_ until more arrive.
    if (lines.isEmpty())
        return;
    lstSorok->addItems(lines);
    // Selecting the last row keeps the newest line in view.
    lstSorok->setCurrentRow(lstSorok->count() - 1);
}

void sorosport::done(int r)
{
    // The port is closed before the dialog ends, so the device is no longer held when exec()
    // returns to the caller.
    stop();
    QDialog::done(r);
}

void open_merleg_kommunikacio_beallitas(services::catables &ca, QWidget *parent)
{
    // The form lives on the stack and runs until it is closed; the caller gets no result, as a
    // successful save has already gone into the settings record.
    merleg_kommunikacio_beallitas form(ca, parent);
    form.exec();
}

void open_sorosport(services::catables &ca, QWidget *parent)
{
    sorosport form(ca, parent);
    form.exec();
}

} // namespace shell
