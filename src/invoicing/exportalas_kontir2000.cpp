/*
 * Builds the export window and passes its input to the rules object, which does the loading and
 * the file writing. A download reads the invoices of the two dates into a cursor held by the
 * rules; an export then writes that cursor to the path in the text box. After either action the
 * log box is refilled from the rules' log, while status texts arrive through a callback during the
 * work. The loaded invoices are released once, when the dialog finishes or, failing that, when it
 * is destroyed.
 */
#include "invoicing/exportalas_kontir2000.h"

#include "services/globals.h"

#include <QDateEdit>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

namespace invoicing {

namespace {

QPushButton *button(const QString &caption, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a QDialog are auto-default unless told otherwise, so without this Enter in
    // the file name box would click one of them.
    b->setAutoDefault(false);
    return b;
}

} // namespace

exportalas_kontir2000::exportalas_kontir2000(services::catables &ca, QWidget *parent) : QDialog(parent), rules_(ca)
{
    setWindowTitle(QString::fromUtf8("Kimenő számlák exportálása"));
    setObjectName(QStringLiteral("exportalas_kontir2000"));
    auto *outer = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    outer->addLayout(grid);

    const QDate today = services::globals().today();
    grid->addWidget(new QLabel(QString::fromUtf8("Dátum:"), this), 0, 0);
    // The period starts 90 days back and runs up to today; as both end days are loaded whole, that
    // makes 91 days.
    fromdate = new QDateEdit(today.addDays(-90), this);
    fromdate->setObjectName(QStringLiteral("fromdate"));
    fromdate->setCalendarPopup(true);
    untildate = new QDateEdit(today, this);
    untildate->setObjectName(QStringLiteral("untildate"));
    untildate->setCalendarPopup(true);
    for (QDateEdit *d : {fromdate, untildate})
        d->setDisplayFormat(QStringLiteral("yyyy.MM.dd"));
    cmdLetoltes = button(QString::fromUtf8("Letöltés"), "cmdLetoltes", this);
    auto *dates = new QHBoxLayout;
    dates->addWidget(fromdate);
    dates->addWidget(untildate);
    dates->addWidget(cmdLetoltes);
    dates->addStretch();
    grid->addLayout(dates, 0, 1);

    grid->addWidget(new QLabel(QString::fromUtf8("Fájlnév:"), this), 1, 0);
    txtFajlnev = new QLineEdit(this);
    txtFajlnev->setObjectName(QStringLiteral("txtFajlnev"));
    txtFajlnev->setMaxLength(4096);  // the longest path the system opens (PATH_MAX)
    cmdFajlnev = button(QStringLiteral("..."), "cmdFajlnev", this);
    auto *file = new QHBoxLayout;
    file->addWidget(txtFajlnev, 1);
    file->addWidget(cmdFajlnev);
    grid->addLayout(file, 1, 1);

    auto *row = new QHBoxLayout;
    cmdExportal = button(QString::fromUtf8("Exportálás"), "cmdExportal", this);
    row->addWidget(cmdExportal);
    row->addStretch();
    picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("picture"));
    picture->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(32, 32));
    // A QLabel has no double-click signal, so the picture's double click is caught in eventFilter.
    picture->installEventFilter(this);
    lblTeszt = new QLabel(QString::fromUtf8("Teszt mód!"), this);
    lblTeszt->setObjectName(QStringLiteral("lblTeszt"));
    lblTeszt->setVisible(false);
    row->addWidget(lblTeszt);
    row->addWidget(picture);
    outer->addLayout(row);

    naplo = new QPlainTextEdit(this);
    naplo->setObjectName(QStringLiteral("naplo"));
    naplo->setReadOnly(true);
    outer->addWidget(naplo, 1);
    statusz = new QStatusBar(this);
    statusz->setObjectName(QStringLiteral("statusz"));
    outer->addWidget(statusz);

    setTabOrder(fromdate, untildate);
    setTabOrder(untildate, cmdLetoltes);
    setTabOrder(cmdLetoltes, txtFajlnev);
    setTabOrder(txtFajlnev, cmdFajlnev);
    setTabOrder(cmdFajlnev, cmdExportal);
    fromdate->installEventFilter(this);
    untildate->installEventFilter(this);

    // Gives the chosen path, or an empty string on cancel. Qt's own dialog is used instead of the
    // platform's, so the captions set here are the ones shown. The default suffix turns "export"
    // into "export.txt", but only for names given in this dialog; a path typed into the text box
    // is not completed.
    choose_file = [this] {
        QFileDialog d(this, QString::fromUtf8("Exportálás"));
        d.setOption(QFileDialog::DontUseNativeDialog);
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setNameFilter(QString::fromUtf8("Szövegfájl (*.txt)"));
        d.setDefaultSuffix(QStringLiteral("txt"));
        d.setLabelText(QFileDialog::FileName, QString::fromUtf8("Fájl neve:"));
        d.setLabelText(QFileDialog::Accept, QString::fromUtf8("Mentés"));
        return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().front() : QString();
    };
    // The callback captures this window, so the rules must not report a status after the status
    // bar is gone; rules_.close(), which the destructor calls, reports none.
    rules_.status_changed = [this](const QString &text) {
        if (text.isEmpty())
            statusz->clearMessage();
        else
            statusz->showMessage(text);
    };

    connect(cmdLetoltes, &QPushButton::clicked, this, [this] { letoltes(); });
    // choose_file is looked up at each click, so a function assigned after construction takes
    // effect.
    connect(cmdFajlnev, &QPushButton::clicked, this, [this] { txtFajlnev->setText(choose_file()); });
    connect(cmdExportal, &QPushButton::clicked, this, [this] { exportal(); });
    resize(600, 400);
}

exportalas_kontir2000::~exportalas_kontir2000()
{
    // Covers a window destroyed without passing through done(). The rules member still exists in
    // the destructor's body, so it can be called here.
    if (!closed_)
        rules_.close();
}

bool exportalas_kontir2000::eventFilter(QObject *o, QEvent *e)
{
    if (o == picture && e->type() == QEvent::MouseButtonDblClick) {
        toggle_test_mode();
        return true;
    }
    // Enter walks from the first date to the second and then to the download button, which only
    // gets the focus and is not pressed. Returning true keeps these keys from the date box and
    // from the dialog.
    if ((o == fromdate || o == untildate) && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            (o == fromdate ? static_cast<QWidget *>(untildate) : cmdLetoltes)->setFocus();
            return true;
        }
        if (key == Qt::Key_Escape) {
            // reject() ends in done(), so leaving with Escape releases the invoices too.
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void exportalas_kontir2000::toggle_test_mode()
{
    rules_.teszt = !rules_.teszt;
    lblTeszt->setVisible(rules_.teszt);
}

void exportalas_kontir2000::letoltes()
{
    rules_.load(fromdate->date(), untildate->date());
    // The log is replaced, not appended to, because the rules keep the whole text since the last
    // download.
    naplo->setPlainText(rules_.log());
}

void exportalas_kontir2000::exportal()
{
    // The result is not needed here: export_to has already told the user, and after a failed write
    // the log holds the reason.
    rules_.export_to(txtFajlnev->text());
    naplo->setPlainText(rules_.log());
}

void exportalas_kontir2000::done(int r)
{
    // accept(), reject() and closing the window all arrive here. The flag keeps a second call, or
    // the destructor, from closing the cursor again, when another user of the same name might have
    // opened it.
    if (!closed_) {
        closed_ = true;
        rules_.close();
    }
    QDialog::done(r);
}

void open_exportalas_kontir2000(services::catables &ca, QWidget *parent)
{
    // The right is checked before the window is built, so a refused user sees only the message.
    if (!exportalas_kontir2000_rules::may_open())
        return;
    exportalas_kontir2000 form(ca, parent);
    form.exec();
}

} // namespace invoicing
