// The report centre's further operation boxes and its sales page, over riport_dobozok.
#include "reporting/riportok.h"


#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

namespace reporting {

namespace {

// Auto-default is switched off because a push button inside a QDialog otherwise takes Enter for
// itself, while the Enter steps of these boxes are laid down in enter_moves_to_.
QPushButton *plain(const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setAutoDefault(false);
    return b;
}

// An icon-only button: the desktop theme's icon is taken by name, with the style's standard pixmap
// as the fallback where the theme has none. Having no caption, it repeats the tooltip as its
// accessible name, so a screen reader still has something to read out.
QPushButton *picture(QStyle::StandardPixmap fallback, const char *theme, const QString &tooltip, QWidget *parent)
{
    auto *b = plain(QString(), parent);
    b->setIcon(QIcon::fromTheme(QString::fromLatin1(theme), parent->style()->standardIcon(fallback)));
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    return b;
}

QPushButton *print_button(QWidget *parent)
{
    return picture(QStyle::SP_FileDialogDetailedView, "document-print", QStringLiteral("Nyomtatás"), parent);
}

QPushButton *chooser_button(QWidget *parent)
{
    return picture(QStyle::SP_FileDialogContentsView, "edit-find", QStringLiteral("Ügyfél választás"), parent);
}

// Shows a chosen customer's name. The user can't type here, since the reports select by the stored
// key and a typed name would no longer agree with it.
QLineEdit *read_only(QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setReadOnly(true);
    return e;
}

QLabel *label(const QString &text, const QString &tooltip, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setToolTip(tooltip);
    return l;
}

} // namespace

// Builds six boxes and puts them in rows 2 to 4 of the caller's grid. Needs cbCourier to sit in
// its parent already, as the DPD button is added to that parent's layout. The click handlers read
// their date fields at the moment of the click, so they hold no copy of a date.
void riportok::further_operation_boxes(QGridLayout *grid)
{
    QGroupBox *notification = box(QStringLiteral("Értesítési riport"));
    {
        // Passing the box to the layout's constructor installs the layout, and widgets added later
        // are reparented to the box; that covers the date pickers, which are made here without a
        // parent argument.
        auto *g = new QGridLayout(notification);
        const QString tip = QStringLiteral("Futárnak átadás kiszállításra dátuma");
        ErtesitesiDatum = date_picker(tip);
        cmdErtesitesiListaNyomtatas = print_button(notification);
        g->addWidget(label(QStringLiteral("A kézbesítés dátuma:"), tip, notification), 0, 0);
        g->addWidget(ErtesitesiDatum, 0, 1);
        g->addWidget(cmdErtesitesiListaNyomtatas, 0, 2);
        // Chains the fields for Enter: the key is the widget being left, the value the one that
        // comes next. A box with one date goes straight to its button.
        enter_moves_to_.insert(ErtesitesiDatum, cmdErtesitesiListaNyomtatas);
        connect(cmdErtesitesiListaNyomtatas, &QPushButton::clicked, this, [this] { boxes_.notification_print(ErtesitesiDatum->date()); });
    }
    QGroupBox *pickups = box(QStringLiteral("Teljesített árufelvételek"));
    {
        auto *g = new QGridLayout(pickups);
        const QString tip = QStringLiteral("A futárhoz hozzárendelés dátuma (amikor a futár ki lett választva az árufelvételnél).");
        HivasFelvetelDatuma = date_picker(tip);
        cmdTeljesitettArufelvetelExportalas = plain(QStringLiteral("Exportálás"), pickups);
        g->addWidget(label(QStringLiteral("A felvétel dátuma:"), tip, pickups), 0, 0);
        g->addWidget(HivasFelvetelDatuma, 0, 1);
        g->addWidget(cmdTeljesitettArufelvetelExportalas, 0, 2);
        enter_moves_to_.insert(HivasFelvetelDatuma, cmdTeljesitettArufelvetelExportalas);
        connect(cmdTeljesitettArufelvetelExportalas, &QPushButton::clicked, this,
                [this] { boxes_.completed_pickups_export(HivasFelvetelDatuma->date()); });
    }
    QGroupBox *returned = box(QStringLiteral("Visszáru riport"));
    {
        auto *g = new QGridLayout(returned);
        const QString tip = QStringLiteral("Csomagátvétel dátuma");
        fromdate_v = date_picker(tip);
        untildate_v = date_picker(tip);
        txtVisszaruUgyfelNeve = read_only(returned);
        cmdVisszaruUgyfelValasztas = chooser_button(returned);
        cmdVisszaruExport = plain(QStringLiteral("Exportálás"), returned);
        cmdVisszaruNyomtatas = print_button(returned);
        g->addWidget(label(QStringLiteral("Dátum:"), tip, returned), 0, 0);
        g->addWidget(fromdate_v, 0, 1);
        g->addWidget(untildate_v, 0, 2);
        g->addWidget(new QLabel(QStringLiteral("Ügyfél neve: "), returned), 1, 0);
        // The name field spans two columns, so it is as wide as the two dates above it and the
        // chooser lands in column 3.
        g->addWidget(txtVisszaruUgyfelNeve, 1, 1, 1, 2);
        g->addWidget(cmdVisszaruUgyfelValasztas, 1, 3);
        g->addWidget(cmdVisszaruExport, 2, 1);
        g->addWidget(cmdVisszaruNyomtatas, 2, 2);
        enter_moves_to_.insert(fromdate_v, untildate_v);
        enter_moves_to_.insert(untildate_v, cmdVisszaruExport);
        // The box's customer key lives in boxes_, apart from the other boxes' keys, so a choice
        // made here leaves the live-returns and handled-documents customers as they were.
        connect(cmdVisszaruUgyfelValasztas, &QPushButton::clicked, this,
                [this] { choose_customer(boxes_.customeridvisszaru, txtVisszaruUgyfelNeve); });
        connect(cmdVisszaruExport, &QPushButton::clicked, this,
                [this] { boxes_.returned_goods_export(report_period::of(fromdate_v->date(), untildate_v->date())); });
        connect(cmdVisszaruNyomtatas, &QPushButton::clicked, this,
                [this] { boxes_.returned_goods_print(report_period::of(fromdate_v->date(), untildate_v->date())); });
    }
    QGroupBox *live = box(QStringLiteral("Élővissza riport"));
    {
        auto *g = new QGridLayout(live);
        const QString tip = QStringLiteral("Felvétel dátuma");
        fromdate_e = date_picker(tip);
        untildate_e = date_picker(tip);
        chkElovisszaDatumszures = new QCheckBox(live);
        chkElovisszaDatumszures->setToolTip(QStringLiteral("Ezzel lehet a dátum szűrést kikapcsolni"));
        chkElovisszaDatumszures->setAccessibleName(chkElovisszaDatumszures->toolTip());
        txtElovisszaUgyfel = read_only(live);
        cmdElovisszaUgyfelValasztas = chooser_button(live);
        cmdElovisszaNyomtatas = print_button(live);
        cmdElovisszaExport = plain(QStringLiteral("Excel"), live);
        g->addWidget(label(QStringLiteral("Dátum:"), tip, live), 0, 0);
        g->addWidget(fromdate_e, 0, 1);
        g->addWidget(untildate_e, 0, 2);
        g->addWidget(chkElovisszaDatumszures, 0, 3);
        g->addWidget(new QLabel(QStringLiteral("Ügyfél neve: "), live), 1, 0);
        g->addWidget(txtElovisszaUgyfel, 1, 1, 1, 2);
        g->addWidget(cmdElovisszaUgyfelValasztas, 1, 3);
        g->addWidget(cmdElovisszaNyomtatas, 2, 1);
        g->addWidget(cmdElovisszaExport, 2, 2);
        enter_moves_to_.insert(fromdate_e, untildate_e);
        enter_moves_to_.insert(untildate_e, cmdElovisszaExport);
        // Changing a date switches the date filter on; the opening's own setting does not.
        for (QDateEdit *d : {fromdate_e, untildate_e})
            connect(d, &QDateEdit::dateChanged, this, [this] {
                if (opened_)
                    chkElovisszaDatumszures->setChecked(true);
            });
        connect(cmdElovisszaUgyfelValasztas, &QPushButton::clicked, this,
                [this] { choose_customer(boxes_.customerid_elovissza, txtElovisszaUgyfel); });
        connect(cmdElovisszaNyomtatas, &QPushButton::clicked, this, [this] {
            // The period is handed over even with the check box off; the flag in front of it tells
            // boxes_ whether the dates count.
            boxes_.live_returns_print(chkElovisszaDatumszures->isChecked(), report_period::of(fromdate_e->date(), untildate_e->date()));
        });
        connect(cmdElovisszaExport, &QPushButton::clicked, this, [this] {
            boxes_.live_returns_export(chkElovisszaDatumszures->isChecked(), report_period::of(fromdate_e->date(), untildate_e->date()));
        });
    }
    QGroupBox *open_cases = box(QStringLiteral("Lezáratlan ügyek"));
    {
        auto *g = new QGridLayout(open_cases);
        OpenDateFrom = date_picker(QString());
        OpenDateUntil = date_picker(QString());
        cmdLezaratlanUgyekExcel = plain(QStringLiteral("Excel"), open_cases);
        g->addWidget(new QLabel(QStringLiteral("Dátum:"), open_cases), 0, 0);
        g->addWidget(OpenDateFrom, 0, 1);
        g->addWidget(OpenDateUntil, 0, 2);
        g->addWidget(cmdLezaratlanUgyekExcel, 1, 1);
        enter_moves_to_.insert(OpenDateFrom, OpenDateUntil);
        enter_moves_to_.insert(OpenDateUntil, cmdLezaratlanUgyekExcel);
        connect(cmdLezaratlanUgyekExcel, &QPushButton::clicked, this,
                [this] { boxes_.open_cases_export(report_period::of(OpenDateFrom->date(), OpenDateUntil->date())); });
    }
    QGroupBox *handled = box(QStringLiteral("Kezelt okmányok"));
    {
        auto *g = new QGridLayout(handled);
        const QString tip = QStringLiteral("Csomagátvétel dátuma");
        KezeltOkmanyokDatumTol = date_picker(tip);
        KezeltOkmanyokDatumIg = date_picker(tip);
        txtKezeltOkmanyokUgyfel = read_only(handled);
        cmdKezeltOkmanyokUgyfel = chooser_button(handled);
        cmdKezeltOkmanyokUgyfelSzures =
            picture(QStyle::SP_FileDialogListView, "view-filter", QStringLiteral("A megadott időintervallumra szűri az ügyfeleket"), handled);
        cmdKezeltOkmanyokNyomtatas = print_button(handled);
        cmdKezeltOkmanyokExportalas = plain(QStringLiteral("Excel"), handled);
        g->addWidget(label(QStringLiteral("Dátum:"), tip, handled), 0, 0);
        g->addWidget(KezeltOkmanyokDatumTol, 0, 1);
        g->addWidget(KezeltOkmanyokDatumIg, 0, 2);
        g->addWidget(new QLabel(QStringLiteral("Ügyfél neve: "), handled), 1, 0);
        g->addWidget(txtKezeltOkmanyokUgyfel, 1, 1, 1, 2);
        g->addWidget(cmdKezeltOkmanyokUgyfel, 1, 3);
        g->addWidget(cmdKezeltOkmanyokUgyfelSzures, 1, 4);
        g->addWidget(cmdKezeltOkmanyokNyomtatas, 2, 1);
        g->addWidget(cmdKezeltOkmanyokExportalas, 2, 2);
        enter_moves_to_.insert(KezeltOkmanyokDatumTol, KezeltOkmanyokDatumIg);
        enter_moves_to_.insert(KezeltOkmanyokDatumIg, cmdKezeltOkmanyokExportalas);
        // The four handlers below share this lambda by copy. It captures nothing but this, so a
        // copy stays valid after the function has returned; a capture by reference would dangle by
        // the first click.
        auto period = [this] { return report_period::of(KezeltOkmanyokDatumTol->date(), KezeltOkmanyokDatumIg->date()); };
        connect(cmdKezeltOkmanyokUgyfel, &QPushButton::clicked, this, [this, period] {
            // The former customer is dropped first, so neither the chooser condition nor a
            // cancelled choice can carry it on.
            boxes_.kezeltokmanyokugyfel = 0;
            const db::filter condition = boxes_.handled_chooser_condition(period());
            // With no chooser installed the key is -1. choose_customer in the rules takes -1 as no
            // choice: it leaves kezeltokmanyokugyfel at 0 and returns an empty name, which blanks
            // the field.
            const int key = handled_customer_chooser ? handled_customer_chooser(condition) : -1;
            txtKezeltOkmanyokUgyfel->setText(rules_.choose_customer(boxes_.kezeltokmanyokugyfel, core::Value(key)));
        });
        connect(cmdKezeltOkmanyokUgyfelSzures, &QPushButton::clicked, this, [this, period] { boxes_.handled_filter(period()); });
        connect(cmdKezeltOkmanyokNyomtatas, &QPushButton::clicked, this, [this, period] { boxes_.handled_print(period()); });
        connect(cmdKezeltOkmanyokExportalas, &QPushButton::clicked, this, [this, period] { boxes_.handled_export(period()); });
    }
    // The DPD staging sits with the delivery-list box and reads its courier and day.
    if (auto *list = qobject_cast<QGridLayout *>(cbCourier->parentWidget()->layout())) {
        // The button joins the box that holds cbCourier, hence that box as parent and its own grid
        // as target. If that layout is not a grid, the cast gives null, and no button is made or
        // connected.
        cmdDPD = picture(QStyle::SP_ArrowRight, "mail-send", QStringLiteral("Exportálás a DPD-s feladáshoz"), cbCourier->parentWidget());
        list->addWidget(cmdDPD, 2, 3);
        connect(cmdDPD, &QPushButton::clicked, this, [this] { boxes_.dpd_staging(DeliveryDate->date()); });
    }
    // Two boxes to a row, in columns 0 and 1; rows 0 and 1 of the grid are not touched here.
    grid->addWidget(notification, 2, 0);
    grid->addWidget(pickups, 2, 1);
    grid->addWidget(returned, 3, 0);
    grid->addWidget(live, 3, 1);
    grid->addWidget(open_cases, 4, 0);
    grid->addWidget(handled, 4, 1);
    // The empty row 5 takes the spare height, so the boxes keep their size at the top instead of
    // being pulled apart.
    grid->setRowStretch(5, 1);
}

// Builds the page without a parent, so ownership goes to the caller, who has to place it. The
// chart view starts empty; sales_page_shown fills it from the loaded history. Above it stand the
// online customer lists on the left and the customer report on the right.
QWidget *riportok::sales_page()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    auto *lists = new QVBoxLayout;
    using L = riport_dobozok::online_list;
    // Fills the member pointer handed in by reference and wires the button to one of the lists.
    // The outer lambda may capture by reference, since it runs only inside this function; the
    // click handler copies which, because it outlives the call.
    auto list_button = [&](QPushButton *&b, const char *caption, L which) {
        b = plain(QString::fromUtf8(caption), page);
        b->setStyleSheet(QStringLiteral("text-align: left"));
        lists->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, which] { boxes_.online_customers(which); });
    };
    list_button(cmdMaRegisztraltAkciosUgyfel, "  Ma regisztrált akciós ügyfelek", L::today_promo);
    list_button(cmdOsszesAkciosUgyfel, "  Összes akciós ügyfél", L::all_promo);
    list_button(cmdNemTarifaltAkciosUgyfel, "  Nem tarifált akciós ügyfelek", L::unpriced_promo);
    list_button(cmdNemTarifaltNemAkciosUgyfel, "  Nem tarifált NEM akciós ügyfelek", L::unpriced_base);
    list_button(cmdMaRegisztraltNemAkciosUgyfel, "  Ma regisztrált NEM akciós ügyfelek", L::today_base);
    lists->addStretch(1);

    QGroupBox *customer = box(QStringLiteral("Ügyfél riport"));
    {
        auto *g = new QGridLayout(customer);
        UgyfelDateFrom = date_picker(QString());
        UgyfelDateUntil = date_picker(QString());
        auto with_tip = [&](const char *caption, const char *tip) {
            QPushButton *b = plain(QString::fromUtf8(caption), customer);
            b->setToolTip(QString::fromUtf8(tip));
            b->setStyleSheet(QStringLiteral("text-align: left"));
            return b;
        };
        cmdUgyfelRiport1 = with_tip("  1. Ügyfél forgalmi adatok az adott időszakban",
                                    "A megadott időszakban lekérdezi, hogy melyik ügyfélnek mekkora forgalma volt.");
        cmdUgyfelRiport2 = with_tip("  Utolsó feladás ügyfelenként",
                                    "Lekérdezi, hogy melyik ügyfélnek mikor volt az utolsó feladása. Dátum szűrés NINCS.");
        cmd2heteNemKativUgyfelek = with_tip("  2 hete nem aktív ügyfelek",
                                            "Lekérdezi, hogy kik azok az ügyfelek, akik az elmúlt 31 napban adtak fel, de az utolsó két hétben nem");
        g->addWidget(new QLabel(QStringLiteral("Dátum:"), customer), 0, 0);
        g->addWidget(UgyfelDateFrom, 0, 1);
        g->addWidget(UgyfelDateUntil, 0, 2);
        g->addWidget(cmdUgyfelRiport1, 1, 0, 1, 3);
        g->addWidget(cmdUgyfelRiport2, 2, 0, 1, 3);
        g->addWidget(cmd2heteNemKativUgyfelek, 3, 0, 1, 3);
        enter_moves_to_.insert(UgyfelDateFrom, UgyfelDateUntil);
        // Enter ends on the first report, the only one of the three that uses the two dates.
        enter_moves_to_.insert(UgyfelDateUntil, cmdUgyfelRiport1);
        connect(cmdUgyfelRiport1, &QPushButton::clicked, this,
                [this] { boxes_.turnover(report_period::of(UgyfelDateFrom->date(), UgyfelDateUntil->date())); });
        connect(cmdUgyfelRiport2, &QPushButton::clicked, this, [this] { boxes_.last_shipments(); });
        connect(cmd2heteNemKativUgyfelek, &QPushButton::clicked, this, [this] { boxes_.idle_customers(); });
    }
    grafikon = new QChartView(page);
    grafikon->setRenderHint(QPainter::Antialiasing);
    grid->addLayout(lists, 0, 0);
    grid->addWidget(customer, 0, 1);
    // The chart runs under both columns, and its row alone has a stretch factor, so extra window
    // height goes to the chart.
    grid->addWidget(grafikon, 1, 0, 1, 2);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

// Draws the shipment counts afresh as one line per month. If load_chart returns false, the
// function stops before touching the view, and whatever chart it shows remains. The history cursor
// is used without a null check, so a true result has to mean that history() points at a cursor.
void riportok::sales_page_shown()
{
    if (!boxes_.load_chart())
        return;
    const core::Cursor *h = boxes_.history();
    auto *chart = new QChart;
    chart->setTitle(QStringLiteral("Küldemények száma"));
    auto *x = new QValueAxis(chart), *y = new QValueAxis(chart);
    x->setTitleText(QStringLiteral("nap"));
    x->setRange(1, 31);
    x->setLabelFormat(QStringLiteral("%d"));
    // Eleven ticks over 1 to 31 make ten steps of (31 - 1) / 10 = 3 days, so the labels are 1, 4,
    // 7 and so on to 31. Changing the range or the tick count alone could give fractions that the
    // whole-number format hides.
    x->setTickCount(11);
    y->setTitleText(QStringLiteral("darab"));
    y->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // Highest count over all four months, so that the lines share one vertical scale.
    qint64 top = 0;
    // First the column's name in the history cursor, then the legend; the column names are plain
    // ASCII while the legends carry accents, hence the two different conversions below.
    const std::pair<const char *, const char *> months[] = {
        {"aprilis", "Április"}, {"majus", "Május"}, {"junius", "Június"}, {"julius", "Július"}};
    const int day = h->column_index(QStringLiteral("nap"));
    for (const auto &[column, legend] : months) {
        auto *s = new QLineSeries(chart);
        s->setName(QString::fromUtf8(legend));
        const int c = h->column_index(QString::fromLatin1(column));
        for (const int recno : h->visible_rows()) {
            // A day without a count is drawn as 0, not left out. A row with nap 5 and majus 12
            // gives the point (5, 12) on the May line and lifts top to at least 12.
            const qint64 n = h->value(recno, c).to_int(0);
            top = std::max(top, n);
            s->append(static_cast<qreal>(h->value(recno, day).to_int(0)), static_cast<qreal>(n));
        }
        // The series has to be in the chart before it is attached to the axes, which were
        // themselves added to the chart above; Qt refuses to attach otherwise.
        chart->addSeries(s);
        s->attachAxis(x);
        s->attachAxis(y);
    }
    // With every count at 0 the range would be 0 to 0, so the top is held at 1 or more.
    y->setRange(0, static_cast<qreal>(std::max<qint64>(top, 1)));
    chart->legend()->setVisible(true);
    grafikon->setChart(chart);
}

} // namespace reporting
