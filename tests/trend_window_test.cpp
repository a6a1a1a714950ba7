// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// 趋势 fed round by round as the 点表 window's reads will feed it.
#include "tests/recording_messages.h"
#include "windows/table/trend_window.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace {

using tarnovel::TrendSeries;
using tarnovel::TrendWindow;

constexpr qint64 kStartMs = 1'797'000'000'000; // late 2026

QVector<TrendSeries> threeRows() {
    return {{QStringLiteral("VD200"), QStringLiteral("温度")},
            {QStringLiteral("M0.0"), QString()},
            {QStringLiteral("VW10"), QStringLiteral("压力,出口")}};
}

// Round n of a run every `everyMs`: a ramp, a BOOL, and a wave whose read
// fails every 7th round.
void feed(TrendWindow &window, int from, int to, qint64 everyMs = 200) {
    for (int n = from; n < to; ++n) {
        window.addRound(kStartMs + n * everyMs,
                        {n * 0.5, static_cast<double>(n % 2),
                         n % 7 == 3 ? std::nullopt : std::optional<double>(std::sin(n / 50.0) * 100.0)});
    }
}

double lastKey(const TrendWindow &window) {
    return static_cast<double>(*window.history().lastTimeMs()) / 1000.0;
}

class TrendWindowTest : public QObject {
    Q_OBJECT

  private slots:
    // Times in the PNG's title are local: a zone of a fixed offset.
    void initTestCase() {
        qputenv("TZ", "CST-8");
        tzset();
    }

    // Each round adds a point to every graph, a failed read a gap; the view
    // follows the newest round with the values in view.
    void roundsGrowTheGraphs() {
        RecordingMessages messages;
        TrendWindow window(threeRows(), messages);
        QCOMPARE(window.windowTitle(), QStringLiteral("趋势"));
        QCOMPARE(window.legendTexts(), QStringList({QStringLiteral("VD200 温度"), QStringLiteral("M0.0"),
                                                    QStringLiteral("VW10 压力,出口")}));
        QCustomPlot *plot = window.plot();
        QCOMPARE(plot->graphCount(), 3);
        QCOMPARE(plot->graph(0)->name(), QStringLiteral("VD200 温度"));
        QVERIFY(plot->graph(0)->pen().color() != plot->graph(1)->pen().color());

        feed(window, 0, 100);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(plot->graph(i)->dataCount(), 100);
        }
        QVERIFY(std::isnan((plot->graph(2)->data()->constBegin() + 3)->value));
        QCOMPARE(plot->xAxis->range().upper, lastKey(window));
        // From the wave's and the BOOL's 0 to the wave's top, with a little room.
        QVERIFY(plot->yAxis->range().lower <= 0.0);
        QVERIFY(plot->yAxis->range().contains(99.99));
        QVERIFY(plot->yAxis->range().upper < 110.0);
        // A round no later than the last is dropped.
        window.addRound(kStartMs, {1.0, 1.0, 1.0});
        QCOMPARE(plot->graph(0)->dataCount(), 100);
    }

    // Rows past the eighth are not plotted; their values are ignored.
    void moreThanEightRowsAreCapped() {
        RecordingMessages messages;
        QVector<TrendSeries> rows;
        for (int i = 0; i < 10; ++i) {
            rows.append({QStringLiteral("VW%1").arg(i * 2), QString()});
        }
        TrendWindow window(rows, messages);
        QCOMPARE(window.plot()->graphCount(), TrendWindow::kMaxSeries);
        QCOMPARE(window.history().seriesCount(), std::size_t{8});
        QCOMPARE(window.legendTexts().back(), QStringLiteral("VW14"));
        window.addRound(kStartMs, QVector<std::optional<double>>(10, 1.0));
        QCOMPARE(window.history().sampleCount(7), std::size_t{1});
        // Too few values: the missing ones count as failed.
        window.addRound(kStartMs + 200, {2.0});
        QVERIFY(std::isnan(window.history().samples(7).back().value));
        QCOMPARE(window.history().samples(0).back().value, 2.0);
    }

    // Paused, the picture stands still while the rounds are still stored;
    // 继续 shows them all and follows again.
    void pauseFreezesTheView() {
        RecordingMessages messages;
        TrendWindow window(threeRows(), messages);
        feed(window, 0, 50);
        QTest::mouseClick(window.pauseButton(), Qt::LeftButton);
        QVERIFY(window.paused());
        QCOMPARE(window.pauseButton()->text(), QStringLiteral("继续"));
        const QCPRange frozen = window.plot()->xAxis->range();
        const QCPRange frozenValues = window.plot()->yAxis->range();
        feed(window, 50, 120);
        QCOMPARE(window.plot()->xAxis->range(), frozen);
        QCOMPARE(window.plot()->yAxis->range(), frozenValues);
        QCOMPARE(window.plot()->graph(0)->dataCount(), 50);
        QCOMPARE(window.history().sampleCount(0), std::size_t{120});

        QTest::mouseClick(window.pauseButton(), Qt::LeftButton);
        QVERIFY(!window.paused());
        QCOMPARE(window.pauseButton()->text(), QStringLiteral("暂停"));
        QCOMPARE(window.plot()->graph(0)->dataCount(), 120);
        QCOMPARE(window.plot()->xAxis->range().upper, lastKey(window));
        QCOMPARE(window.plot()->xAxis->range().size(), frozen.size());
    }

    // Dragging the plot moves time only and stops the following; 回到最新
    // brings it back.
    void dragPansTimeOnly() {
        RecordingMessages messages;
        TrendWindow window(threeRows(), messages);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        feed(window, 0, 600);
        QCustomPlot *plot = window.plot();
        plot->replot();
        const QCPRange before = plot->xAxis->range();
        const QPoint centre = plot->axisRect()->rect().center();
        QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseMove(plot, centre + QPoint(300, 40));
        QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, centre + QPoint(300, 40));
        QVERIFY2(plot->xAxis->range().upper < before.upper,
                 qPrintable(QStringLiteral("%1 → %2").arg(before.upper).arg(plot->xAxis->range().upper)));
        QCOMPARE(plot->xAxis->range().size(), before.size());
        QVERIFY(!window.following());
        const QCPRange panned = plot->xAxis->range();
        feed(window, 600, 610);
        QCOMPARE(plot->xAxis->range(), panned);
        // The values fit what is shown: the ramp's newest part is out of view.
        QVERIFY2(plot->yAxis->range().upper < 599 * 0.5,
                 qPrintable(QString::number(plot->yAxis->range().upper)));

        QTest::mouseClick(window.followButton(), Qt::LeftButton);
        QVERIFY(window.following());
        QCOMPARE(plot->xAxis->range().upper, lastKey(window));
    }

    // A run past the hour: the graphs thin with the history instead of
    // growing round by round.
    void graphsStayBoundedPastTheHour() {
        RecordingMessages messages;
        TrendWindow window(threeRows(), messages);
        feed(window, 0, 2 * 18'000);
        const auto stored = static_cast<int>(window.history().sampleCount(0));
        QVERIFY2(stored < 2 * 18'000, qPrintable(QString::number(stored)));
        QVERIFY2(window.plot()->graph(0)->dataCount() <= stored + 600,
                 qPrintable(QStringLiteral("%1 points for %2 samples")
                                .arg(window.plot()->graph(0)->dataCount())
                                .arg(stored)));
    }

    // Two hours of eight rows in view are drawn the cheap way: thin pens
    // without antialiasing, and QCustomPlot's sampling of many points a
    // pixel. (A pen of 1.5 pixels took 114 ms a redraw here, beyond the
    // 50 ms a polling round may hold up the window; bench/live_bench
    // measures the window's delays with a trend open.)
    void hoursInViewDrawTheCheapWay() {
        RecordingMessages messages;
        QVector<TrendSeries> rows;
        for (int i = 0; i < TrendWindow::kMaxSeries; ++i) {
            rows.append({QStringLiteral("VD%1").arg(i * 4), QString()});
        }
        TrendWindow window(rows, messages);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int n = 0; n < 2 * 18'000; ++n) {
            QVector<std::optional<double>> round;
            for (int i = 0; i < TrendWindow::kMaxSeries; ++i) {
                round.append(std::sin(n / (20.0 + i)) * 100.0);
            }
            window.addRound(kStartMs + n * 200, round);
        }
        QCustomPlot *plot = window.plot();
        plot->xAxis->setRange(static_cast<double>(kStartMs) / 1000.0, lastKey(window));
        plot->replot();
        QCOMPARE(plot->graphCount(), TrendWindow::kMaxSeries);
        for (int i = 0; i < plot->graphCount(); ++i) {
            const QCPGraph *graph = plot->graph(i);
            QVERIFY2(graph->pen().widthF() <= 1.0, qPrintable(graph->name()));
            QVERIFY(!graph->antialiased());
            QVERIFY(graph->adaptiveSampling());
            QVERIFY(!graph->data()->isEmpty());
        }
    }

    // Rounds polled faster than the eye are drawn at most twice a second.
    void fastRoundsAreDrawnTwiceASecond() {
        RecordingMessages messages;
        TrendWindow window(threeRows(), messages);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int drawn = 0;
        connect(window.plot(), &QCustomPlot::afterReplot, this, [&drawn] { ++drawn; });
        for (int n = 0; n < 10; ++n) { // a second of rounds every 0.1 s
            feed(window, n, n + 1, 100);
            QTest::qWait(100);
        }
        QTest::qWait(700);
        QVERIFY2(drawn >= 2 && drawn <= 4, qPrintable(QString::number(drawn)));
    }

    // The PNG is the plot as shown, with its graphs drawn.
    void pngExportWritesTheImage() {
        RecordingMessages messages;
        TrendWindow window(threeRows(), messages);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        feed(window, 0, 300);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("趋势.png"));
        QVERIFY(window.exportPng(path));
        QVERIFY(messages.shown.isEmpty());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.read(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
        file.close();
        const QImage image(path);
        QCOMPARE(image.size(), window.plot()->size());
        // The first graph's blue runs across it, far more than its legend's sample line.
        const QColor blue = window.plot()->graph(0)->pen().color();
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                drawn += std::abs(pixel.red() - blue.red()) < 40 &&
                         std::abs(pixel.green() - blue.green()) < 40 &&
                         std::abs(pixel.blue() - blue.blue()) < 40;
            }
        }
        QVERIFY2(drawn > 300, qPrintable(QString::number(drawn)));
        // No temporary file is left beside it.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList({QStringLiteral("趋势.png")}));
    }

    // Every stored sample is in the CSV under its legend, at its time; a
    // failed read is an empty cell. Past the hour the series' thinned
    // samples fall at times of their own.
    void csvExportMatchesTheSamples_data() {
        QTest::addColumn<int>("rounds");
        QTest::addColumn<qint64>("everyMs");
        QTest::newRow("a minute at 0.2 s") << 300 << qint64{200};
        QTest::newRow("two hours at 0.2 s") << 2 * 18'000 << qint64{200};
    }
    void csvExportMatchesTheSamples() {
        QFETCH(int, rounds);
        QFETCH(qint64, everyMs);
        RecordingMessages messages;
        TrendWindow window(threeRows(), messages);
        feed(window, 0, rounds, everyMs);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("趋势.csv"));
        QVERIFY(window.exportCsv(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        // Local times as Excel reads them, the zone named once in the heading.
        QVERIFY(lines.front().startsWith("\xEF\xBB\xBF"));
        const QString heading = QString::fromUtf8(lines.front().mid(3));
        const QRegularExpression expected(
            QStringLiteral("^时间 \\(UTC[+-]\\d\\d:\\d\\d\\),VD200 温度,M0.0,\"VW10 压力,出口\"\r$"));
        QVERIFY2(expected.match(heading).hasMatch(), qPrintable(heading));
        QCOMPARE(lines.back(), QByteArray());

        QVector<QVector<tarnovel::live::Sample>> cells(3);
        qint64 previous = 0;
        for (qsizetype n = 1; n + 1 < lines.size(); ++n) {
            QVERIFY(lines[n].endsWith('\r'));
            const QList<QByteArray> row = lines[n].chopped(1).split(',');
            QCOMPARE(row.size(), 4);
            const QDateTime time =
                QDateTime::fromString(QString::fromUtf8(row[0]), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
            QVERIFY2(time.isValid(), row[0].constData());
            const qint64 ms = time.toMSecsSinceEpoch();
            QVERIFY(ms > previous);
            previous = ms;
            for (int i = 0; i < 3; ++i) {
                if (!row[i + 1].isEmpty()) {
                    bool number = false;
                    cells[i].append({ms, row[i + 1].toDouble(&number)});
                    QVERIFY(number);
                }
            }
        }
        for (int i = 0; i < 3; ++i) {
            QVector<tarnovel::live::Sample> stored;
            for (const tarnovel::live::Sample &sample :
                 window.history().samples(static_cast<std::size_t>(i))) {
                if (!std::isnan(sample.value)) {
                    stored.append(sample);
                }
            }
            QCOMPARE(cells[i].size(), stored.size());
            for (qsizetype k = 0; k < stored.size(); ++k) {
                QCOMPARE(cells[i][k].timeMs, stored[k].timeMs);
                QCOMPARE(cells[i][k].value, stored[k].value);
            }
        }
        QVERIFY(cells[2].size() < cells[0].size()); // the failed reads
    }

    // A REAL is written as the value column shows it, its float's shortest
    // text; a DINT, or a REAL's double fed as no REAL, as the number.
    void csvWritesARealAsItsFloat() {
        RecordingMessages messages;
        TrendWindow window({{QStringLiteral("VD100"), QString()}, {QStringLiteral("VD104"), QString()}},
                           messages);
        const double tenth = static_cast<double>(0.1F);
        window.addRound(kStartMs, {tenth, -7.0}, {true, false});
        window.addRound(kStartMs + 200, {tenth, 3.0});
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("趋势.csv"));
        QVERIFY(window.exportCsv(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines[1].endsWith(",0.1,-7\r"), lines[1].constData());
        QVERIFY2(lines[2].endsWith(",0.10000000149011612,3\r"), lines[2].constData());
    }

    // BOOL rows are steps on an axis of their own, 0 to 1; analogue rows a
    // thousandfold apart get a value axis each, rows alike share one.
    void bitsAndFarApartValuesGetAxesOfTheirOwn() {
        RecordingMessages messages;
        TrendWindow window({{QStringLiteral("VW100"), QString(), tarnovel::DataType::Int},
                            {QStringLiteral("Q0.0"), QString(), tarnovel::DataType::Bool},
                            {QStringLiteral("VD200"), QString(), tarnovel::DataType::Real},
                            {QStringLiteral("VW102"), QString(), tarnovel::DataType::Int}},
                           messages);
        for (int n = 0; n < 50; ++n) {
            window.addRound(kStartMs + n * 200, {1000.0 + n, static_cast<double>(n % 2), n * 0.01, 2000.0});
        }
        QCustomPlot *plot = window.plot();
        QCPAxisRect *bits = window.bitsRect();
        QVERIFY(bits != nullptr);
        QCPAxis *bitAxis = bits->axis(QCPAxis::atLeft);
        QCOMPARE(plot->graph(1)->valueAxis(), bitAxis);
        QCOMPARE(plot->graph(1)->lineStyle(), QCPGraph::lsStepLeft);
        QCOMPARE(bitAxis->range(), QCPRange(-0.1, 1.1));
        QCOMPARE(bits->axis(QCPAxis::atBottom)->range(), plot->xAxis->range());
        QCOMPARE(plot->graph(0)->valueAxis(), plot->yAxis2);
        QCOMPARE(plot->graph(3)->valueAxis(), plot->yAxis2);
        QCOMPARE(plot->graph(2)->valueAxis(), plot->yAxis);
        QVERIFY(plot->yAxis2->visible());
        QVERIFY(plot->yAxis->range().upper < 1.0);
        QVERIFY(plot->yAxis2->range().contains(2000.0));
        // The legend is no inset of the values' rect: it lies outside it.
        QVERIFY(plot->axisRect()->insetLayout()->elementCount() == 0);
        QVERIFY(plot->plotLayout()->hasElement(2, 0));
        QCOMPARE(plot->plotLayout()->element(2, 0), static_cast<QCPLayoutElement *>(plot->legend));

        TrendWindow alike(threeRows(), messages);
        feed(alike, 0, 50);
        QVERIFY(alike.bitsRect() == nullptr);
        QVERIFY(!alike.plot()->yAxis2->visible());
    }

    // The PNG says its date and time span in a title the window does not
    // show; past midnight the end names its day too.
    void pngTitleSaysTheSpan_data() {
        QTest::addColumn<qint64>("fromMs");
        QTest::addColumn<qint64>("toMs");
        QTest::addColumn<QString>("title");
        QTest::newRow("one day") << kStartMs << kStartMs + 84'000
                                 << QStringLiteral("2026-12-11 22:40:00 – 22:41:24");
        QTest::newRow("past midnight") << kStartMs + 4'790'000 << kStartMs + 4'810'000
                                       << QStringLiteral("2026-12-11 23:59:50 – 2026-12-12 00:00:10");
    }
    void pngTitleSaysTheSpan() {
        QFETCH(qint64, fromMs);
        QFETCH(qint64, toMs);
        QFETCH(QString, title);
        RecordingMessages messages;
        TrendWindow window(threeRows(), messages);
        feed(window, 0, 10);
        window.plot()->xAxis->setRange(static_cast<double>(fromMs) / 1000.0,
                                       static_cast<double>(toMs) / 1000.0);
        QCOMPARE(window.pngTitle(), title);

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("趋势.png"));
        QVERIFY(window.exportPng(path));
        const QImage image(path);
        const QImage shown = window.plot()->toPixmap().toImage().convertToFormat(image.format());
        QCOMPARE(image.size(), shown.size());
        // The title's dark text over the top rows, above what the window shows.
        int dark = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                dark += qGray(image.pixel(x, y)) < 128 && image.pixel(x, y) != shown.pixel(x, y);
            }
        }
        QVERIFY2(dark > 20, qPrintable(QString::number(dark)));
        QCOMPARE(window.plot()->plotLayout()->rowCount(), 2); // the title went again
    }

    // A folder that is not there: told, and no file appears.
    void exportToAMissingFolderIsTold_data() {
        QTest::addColumn<bool>("png");
        QTest::newRow("png") << true;
        QTest::newRow("csv") << false;
    }
    void exportToAMissingFolderIsTold() {
        QFETCH(bool, png);
        RecordingMessages messages;
        TrendWindow window(threeRows(), messages);
        feed(window, 0, 10);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("没有/趋势.") + (png ? "png" : "csv"));
        QVERIFY(!(png ? window.exportPng(path) : window.exportCsv(path)));
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY2(messages.shown.front().contains(QStringLiteral("趋势.")),
                 qPrintable(messages.shown.front()));
        QVERIFY(!QFile::exists(path));
    }
};

} // namespace

QTEST_MAIN(TrendWindowTest)
#include "trend_window_test.moc"
