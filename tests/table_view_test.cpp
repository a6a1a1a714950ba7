// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A change to a whole column of a long table redraws only what shows of it.
#include "windows/table/table_view.h"

#include <QPaintEvent>
#include <QStandardItemModel>
#include <QTest>

namespace {

// The region of every paint the viewport gets.
class PaintRecorder final : public QObject {
  public:
    QRegion painted;

  protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent *>(event)->region();
        }
        return false;
    }
};

class TableViewTest final : public QObject {
    Q_OBJECT
  private slots:
    void redrawsWhatShowsOfAChange_data();
    void redrawsWhatShowsOfAChange();
};

void TableViewTest::redrawsWhatShowsOfAChange_data() {
    QTest::addColumn<int>("firstRow");
    QTest::addColumn<int>("lastRow");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("redrawn");
    QTest::newRow("every row of a shown column") << 0 << 999 << 2 << true;
    QTest::newRow("rows below the screen") << 500 << 999 << 2 << false;
    QTest::newRow("a hidden column") << 0 << 999 << 3 << false;
}

void TableViewTest::redrawsWhatShowsOfAChange() {
    QFETCH(int, firstRow);
    QFETCH(int, lastRow);
    QFETCH(int, column);
    QFETCH(bool, redrawn);
    QStandardItemModel model(1000, 4);
    tarnovel::TableView view;
    view.setModel(&model);
    view.setColumnHidden(3, true);
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    PaintRecorder recorder;
    view.viewport()->installEventFilter(&recorder);
    QTest::qWait(50);
    recorder.painted = {};

    emit model.dataChanged(model.index(firstRow, column), model.index(lastRow, column));
    QTest::qWait(100);

    const QRect shownColumn(view.columnViewportPosition(2), 0, view.columnWidth(2),
                            view.viewport()->height());
    QCOMPARE(recorder.painted.isEmpty(), !redrawn);
    QVERIFY(shownColumn.contains(recorder.painted.boundingRect()) || recorder.painted.isEmpty());
}

} // namespace

QTEST_MAIN(TableViewTest)
#include "table_view_test.moc"
