/*
 * Builds the modal window of program releases and recorded logins and passes the user's actions to
 * rules_, which owns the data access. The constructor opens the rules, fills the release list,
 * selects the last row and only then connects the editing controls. rows_ translates a table row
 * into a cursor record number, and filling_ marks changes made by the code so that they are not
 * written back. Closing goes through done, with the destructor as the fallback; closed_ keeps the
 * two from closing twice.
 */
#include "shell/valtozasok.h"

#include "services/catables.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace shell {

namespace {

QTableWidget *table(QWidget *parent, const char *name, int columns)
{
    auto *t = new QTableWidget(0, columns, parent);
    t->setObjectName(QString::fromUtf8(name));
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

} // namespace

valtozasok::valtozasok(services::catables &ca, QWidget *parent) : QDialog(parent), rules_(ca)
{
    setObjectName(QStringLiteral("valtozasok"));
    setWindowTitle(QStringLiteral("Program verziók"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    // Paired with show_toolbar in done or in the destructor. The early return below relies on the
    // destructor for it.
    ui::hide_toolbar();

    lstVerziok = table(this, "lstVerziok", 2);
    lstVerziok->setHorizontalHeaderLabels({QStringLiteral("Verzió"), QStringLiteral("Dátum")});
    edtLeiras = new QPlainTextEdit(this);
    edtLeiras->setObjectName(QStringLiteral("edtLeiras"));
    chkKotelezo = new QCheckBox(QStringLiteral("Kötelező frissítés"), this);
    chkKotelezo->setObjectName(QStringLiteral("chkKotelezo"));
    cmdMentes = new QPushButton(QStringLiteral("Mentés"), this);
    cmdMentes->setObjectName(QStringLiteral("cmdMentes"));
    cmdMentes->setAutoDefault(false);
    lstBelepesek = table(this, "lstBelepesek", 5);
    // The column names arrive as the first line of the data, and fill_logins shows them in bold,
    // so the table's own header would be a second one.
    lstBelepesek->horizontalHeader()->hide();
    chkCsakAktivak = new QCheckBox(QStringLiteral("Csak az aktívak"), this);
    chkCsakAktivak->setObjectName(QStringLiteral("chkCsakAktivak"));
    chkCsakAktivak->setChecked(true);
    cmdTorles = new QPushButton(QStringLiteral("A 30 napnál régebbiek törlése"), this);
    cmdTorles->setObjectName(QStringLiteral("cmdTorles"));
    cmdTorles->setAutoDefault(false);

    auto *releases = new QVBoxLayout;
    releases->addWidget(new QLabel(QStringLiteral("Program verziók"), this));
    releases->addWidget(lstVerziok, 1);
    auto *notes = new QVBoxLayout;
    notes->addWidget(new QLabel(QStringLiteral("Leírás"), this));
    notes->addWidget(edtLeiras, 1);
    auto *note_buttons = new QHBoxLayout;
    note_buttons->addWidget(chkKotelezo);
    note_buttons->addStretch(1);
    note_buttons->addWidget(cmdMentes);
    notes->addLayout(note_buttons);
    auto *top = new QHBoxLayout;
    top->addLayout(releases, 1);
    top->addLayout(notes, 2);
    auto *login_buttons = new QHBoxLayout;
    login_buttons->addWidget(chkCsakAktivak);
    login_buttons->addStretch(1);
    login_buttons->addWidget(cmdTorles);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(top, 1);
    outer->addWidget(new QLabel(QStringLiteral("Használatban lévő program verziószámok"), this));
    outer->addWidget(lstBelepesek, 1);
    outer->addLayout(login_buttons);
    resize(900, 640);

    // On a refusal the dialog stays half built, with no signal connected; the static open checks
    // opened() and does not show it.
    opened_ = rules_.open();
    if (!opened_)
        return;
    // Hiding the controls is only the visible half of the rule: set_description and set_critical
    // check the editor flag themselves.
    cmdMentes->setVisible(rules_.editor());
    chkKotelezo->setVisible(rules_.editor());

    core::Cursor *c = rules_.releases();
    // Entry i is the record number behind table row i. The list is read once, so the rows of
    // lstVerziok must keep this order while the dialog lives.
    rows_ = c->visible_rows();
    filling_ = true;
    lstVerziok->setRowCount(static_cast<int>(rows_.size()));
    const int build = c->column_index(QStringLiteral("build"));
    const int date = c->column_index(QStringLiteral("actual_date"));
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        const int recno = rows_[static_cast<size_t>(i)];
        lstVerziok->setItem(i, 0, new QTableWidgetItem(c->value(recno, build).to_text().trimmed()));
        lstVerziok->setItem(i, 1, new QTableWidgetItem(services::catables::ToString(c->value(recno, date)).to_text()));
    }
    filling_ = false;
    connect(lstVerziok, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (!filling_)
            show_release(row);
    });
    // The cursor is ordered oldest first, so the last row is the newest release.
    lstVerziok->setCurrentCell(static_cast<int>(rows_.size()) - 1, 0);
    // With no releases the row is -1 and the current cell does not change, so no signal comes;
    // this call still empties the notes and the check box.
    show_release(static_cast<int>(rows_.size()) - 1);

    // The notes reach the cursor only through this button. Choosing another release first replaces
    // the typed text with that release's notes.
    connect(cmdMentes, &QPushButton::clicked, this,
            [this] { rules_.set_description(current_recno(), edtLeiras->toPlainText()); });
    // Unlike the notes, the flag goes to the cursor at once. Without the filling_ test, showing a
    // release whose flag differs from the previous one would count as an edit.
    connect(chkKotelezo, &QCheckBox::toggled, this, [this](bool on) {
        if (!filling_)
            rules_.set_critical(current_recno(), on);
    });
    connect(chkCsakAktivak, &QCheckBox::toggled, this, [this] { fill_logins(); });
    connect(cmdTorles, &QPushButton::clicked, this, [this] { torles(); });
    fill_logins();
    lstVerziok->setFocus();
}

// Covers a dialog that never went through done, such as one refused at opening. rules_.close()
// does nothing in that case, but the toolbar must come back.
valtozasok::~valtozasok()
{
    if (!closed_) {
        rules_.close();
        ui::show_toolbar();
    }
}

void valtozasok::open(services::catables &ca, QWidget *parent)
{
    valtozasok form(ca, parent);
    if (form.opened())
        form.exec();
}

int valtozasok::current_recno() const
{
    const int row = lstVerziok->currentRow();
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)] : -1;
}

void valtozasok::show_release(int row)
{
    // A row outside the list gives -1, for which the rules return an empty text and false.
    const int recno = row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)] : -1;
    filling_ = true;
    edtLeiras->setPlainText(rules_.description(recno));
    chkKotelezo->setChecked(rules_.critical(recno));
    filling_ = false;
}

void valtozasok::fill_logins()
{
    // Empty when the query failed, which leaves the table without rows. A successful query without
    // logins still gives the line of names.
    const std::vector<QStringList> lines = rules_.logins(chkCsakAktivak->isChecked());
    lstBelepesek->clearContents();
    lstBelepesek->setRowCount(static_cast<int>(lines.size()));
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        const QStringList &line = lines[static_cast<size_t>(i)];
        // Bounded by both sizes, so a line longer or shorter than the five columns is harmless.
        for (int col = 0; col < line.size() && col < lstBelepesek->columnCount(); ++col) {
            auto *item = new QTableWidgetItem(line[col]);
            if (i == 0) {
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
            }
            lstBelepesek->setItem(i, col, item);
        }
    }
    lstBelepesek->resizeColumnsToContents();
}

void valtozasok::torles()
{
    // The result is not examined: the list is read again either way and shows what the server
    // still holds.
    rules_.delete_old_logins();
    fill_logins();
}

void valtozasok::done(int r)
{
    if (!closed_) {
        // Set before the closing work, so the destructor that follows does not repeat it.
        closed_ = true;
        rules_.close();
        ui::show_toolbar();
    }
    toolbar_.release();
    QDialog::done(r);
}

} // namespace shell
