// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The 点表 window: its results and its saved file against tarnovel-cli's for
// the same table, the column it guesses, filtering, sorting, copying, the
// look-up from a row, saves that fail, and files that are no table.
#include "tag_table/english_wording.h"
#include "tag_table/tag_table_reader.h"
#include "tag_table/xlsx_reader.h"
#include "tag_table/xlsx_writer.h"
#include "tests/recording_messages.h"
#include "windows/common/song_font.h"
#include "windows/common/stored_settings.h"
#include "windows/lookup_window.h"
#include "windows/program.h"
#include "windows/table/tag_table_window.h"
#include "windows/window_switcher.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <minizip/zip.h>
#include <xlsxwriter.h>

#include <algorithm>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using tarnovel::RowStatus;
using tarnovel::TagTableWindow;

namespace {

// The switcher hands out 点表 windows as the conversion windows know them.
TagTableWindow *tagTable(tarnovel::TableWindow *window) {
    return static_cast<TagTableWindow *>(window);
}

bool waitIdle(const TagTableWindow &window) {
    QElapsedTimer clock;
    clock.start();
    while (!window.idle() && clock.elapsed() < 20000) {
        QTest::qWait(10);
    }
    return window.idle();
}

QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Every record of a CSV text, as the program reads it.
class Records final : public tarnovel::tag_table::TagTableReader::Sink {
  public:
    void bytes(std::string_view) override {}
    void record(const tarnovel::tag_table::TagTableReader::Record &record) override {
        if (!record.cells.empty()) {
            rows.emplace_back(record.cells.begin(), record.cells.begin() + long(record.cellCount));
            blank.push_back(record.blank);
        }
    }
    void ending(std::string_view) override {}
    std::vector<std::vector<std::string>> rows;
    std::vector<bool> blank;
};

// The window's headings of the result columns, by the command line's names.
const QList<QPair<QString, std::size_t>> kSameCells = {
    {QStringLiteral("PLC 地址"), tarnovel::tag_table::kPlc},
    {QStringLiteral("5位地址"), tarnovel::tag_table::kReference},
    {QStringLiteral("6位地址"), tarnovel::tag_table::kReference6},
    {QStringLiteral("协议地址"), tarnovel::tag_table::kOffset},
    {QStringLiteral("协议地址(十六进制)"), tarnovel::tag_table::kOffsetHex},
    {QStringLiteral("数量"), tarnovel::tag_table::kCount},
    {QStringLiteral("位"), tarnovel::tag_table::kBit},
};

int columnNamed(const QAbstractItemModel &model, const QString &heading) {
    for (int column = 0; column < model.columnCount(); ++column) {
        if (model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() == heading) {
            return column;
        }
    }
    return -1;
}

QStringList shownColumn(const QAbstractItemModel &model, const QString &heading) {
    QStringList cells;
    const int column = columnNamed(model, heading);
    for (int row = 0; row < model.rowCount(); ++row) {
        cells << model.index(row, column).data().toString();
    }
    return cells;
}

// A workbook of one sheet "Tags" from its sheetData's rows, its parts
// written as they are given; false when the zip cannot be written.
bool writeWorkbookParts(const QString &path, const std::string &rows) {
    const std::string head = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
    const std::string relationships = "http://schemas.openxmlformats.org/package/2006/relationships";
    const std::string type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::string main = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
    const std::vector<std::pair<std::string, std::string>> parts = {
        {"_rels/.rels", head + R"(<Relationships xmlns=")" + relationships +
                            R"("><Relationship Id="rId1" Type=")" + type +
                            R"(officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
        {"xl/workbook.xml",
         head + "<workbook " + main + R"( xmlns:r=")" + type.substr(0, type.size() - 1) +
             R"("><sheets><sheet name="Tags" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels", head + R"(<Relationships xmlns=")" + relationships +
                                           R"("><Relationship Id="rId1" Type=")" + type +
                                           R"(worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"},
        {"xl/worksheets/sheet1.xml",
         head + "<worksheet " + main + "><sheetData>" + rows + "</sheetData></worksheet>"},
    };
    zipFile zip = zipOpen64(path.toUtf8().constData(), APPEND_STATUS_CREATE);
    if (zip == nullptr) {
        return false;
    }
    bool written = true;
    for (const auto &[name, bytes] : parts) {
        zip_fileinfo info{};
        written = written &&
                  zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        6, 0) == ZIP_OK &&
                  zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK &&
                  zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && written;
}

// The tarnovel-cli built beside the test; under Wine the build's Linux path
// is reached as drive Z:.
QString cliProgram() {
    QString path = QStringLiteral(TARNOVEL_CLI);
#ifdef _WIN32
    if (path.startsWith(QLatin1Char('/'))) {
        path.prepend(QStringLiteral("Z:"));
    }
#endif
    return path;
}

} // namespace

class TagTableWindowTest final : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir m_folder;
    RecordingMessages m_messages;
    tarnovel::tag_table::EnglishWording m_english;

    QString writeTable(const QString &name, const QByteArray &bytes) const {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }
    std::unique_ptr<TagTableWindow> openTable(const QString &path) {
        auto window = std::make_unique<TagTableWindow>(
            std::make_unique<QSettings>(m_folder.filePath(QStringLiteral("settings.ini")),
                                        QSettings::IniFormat),
            m_messages, m_english);
        window->open(path);
        return window;
    }
    std::unique_ptr<TagTableWindow> openTable(const QString &name, const QByteArray &bytes) {
        return openTable(writeTable(name, bytes));
    }

  private slots:
    void initTestCase();
    void init() { m_messages.shown.clear(); }
    void resultsAndSavedBytesMatchTheCommandLine_data();
    void resultsAndSavedBytesMatchTheCommandLine();
    void guessesTheAddressColumn_data();
    void guessesTheAddressColumn();
    void showsAGbkTableInItsOneEncoding();
    void aTiaTagExportKeepsItsOwnFamilyAndArea();
    void filtersAndSorts();
    void sortingAndFilteringKeepTheSelectedRow();
    void copiesTheSelectedRows();
    void doubleClickLooksTheRowUp();
    void opensTheTablesNamedOnTheCommandLine();
    void aFileDroppedOnAWindowOpens();
    void cancelStopsALongRead();
    void refusesWhatIsNoTable_data();
    void refusesWhatIsNoTable();
    void failedSavesLeaveTheOldFileWhole_data();
    void failedSavesLeaveTheOldFileWhole();
    void asksBeforeOverwritingTheSource();
    void namesTheRowsExcelWouldChange();
    void savesACsvForExcel_data();
    void savesACsvForExcel();
    void aDeletedSourceIsSavedFromTheTableHeld_data();
    void aDeletedSourceIsSavedFromTheTableHeld();
    void closingDuringASaveAsksFirst_data();
    void closingDuringASaveAsksFirst();
    void quittingDuringASaveLeavesTheTargetAsItWas();
    void aWorkbookOpensAndSavesBothWays();
    void flagsANumberExcelMayHaveChanged();
    void aWorkbookSheetIsChosenFromItsSheets();
    void anEmptyFirstSheetGivesWayToTheTable();
    void warnsOfAFormulaWithoutItsValue();
    void savesAWorkbookOverItselfKeptWhole();
    void offersANewWorkbookForOneItCannotKeepWhole();
    void keysAndTheSheetRemembered();
    void columnsFrozenMovedHiddenAndKept();
};

void TagTableWindowTest::initTestCase() {
    QVERIFY(m_folder.isValid());
    tarnovel::installSongFontSubstitutions();
#ifndef _WIN32
    std::signal(SIGXFSZ, SIG_IGN); // a write past the size limit fails instead of ending the test
#endif
}

void TagTableWindowTest::resultsAndSavedBytesMatchTheCommandLine_data() {
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<int>("addressColumn");
    QTest::addColumn<int>("typeColumn"); // -1 for none
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("family");
    QTest::newRow("comma, CRLF") << QByteArray("Name,Address\r\nPump,V100.0\r\nValve,Q1.5\r\nLevel,VW10\r\n")
                                 << 1 << -1 << "0"
                                 << "smart";
    QTest::newRow("semicolon, BOM, no last line end")
        << QByteArray("\xEF\xBB\xBFTag;Addr;Note\nA;I12.3;x\nB;AIW4;\"y;z\"") << 1 << -1 << "0"
        << "smart";
    QTest::newRow("GBK header and cells")
        << QByteArray("\xC3\xFB\xB3\xC6,\xB5\xD8\xD6\xB7\n\xB1\xC3,VD100\n") << 1 << -1 << "0"
        << "smart";
    QTest::newRow("GBK words valid as UTF-8, full-width address")
        << QByteArray("\xC3\xFB\xB3\xC6,\xB5\xD8\xD6\xB7\n\xD2\xBA\xCE\xBB,"
                      "\xA3\xD6\xA3\xD7\xA3\xB1\xA3\xB0\xA3\xB0\n"
                      "\xD0\xA1\xD0\xB4,VW2\n")
        << 1 << -1 << "0"
        << "smart";
    QTest::newRow("quoted line break")
        << QByteArray("Name,Address\n\"two\nlines\",VD100\nx,V101.7\n") << 1 << -1 << "0"
        << "smart";
    QTest::newRow("unclosed quote") << QByteArray("Name,Address\n\"open,V1.0\nB,V2.0\n") << 1 << -1 << "0"
                                    << "smart";
    QTest::newRow("type column") << QByteArray("Address,Type\nVD100,REAL\nVW4,BOGUS\nV1.0,\nVW6:DINT,\n") << 0
                                 << 1 << "0"
                                 << "smart";
    QTest::newRow("start VB100, S7-200, blank and empty rows")
        << QByteArray("Address,Note\nVW50,\nI20.0,\nxyz,\n\n,empty\nV100.0,\nVB5000000000,\n40051.10,\n") << 0
        << -1 << "VB100"
        << "s7-200";
    QTest::newRow("short rows") << QByteArray("A,B,Address\n1\n2,3,VW0\n") << 2 << -1 << "0"
                                << "smart";
    QTest::newRow("address too long")
        << QByteArray("Address\n" + QByteArray(5000, 'V') + "\nVW2\n") << 0 << -1 << "0"
        << "smart";
    // Big enough to be judged in two halves at once: errors and warnings on
    // both sides of the seam.
    QByteArray big("Address,Type\n");
    const char *const kTags[] = {"VW%1,INT", "V%1.3,",     "M%1.0,", "VD%1,REAL",
                                 "I%1.9,",   "VW%1,BOGUS", "AIW%1,"};
    for (int i = 0; i < 10001; ++i) {
        big += QString::fromLatin1(kTags[i % 7]).arg(i % 5000 * 2).toLatin1() + '\n';
    }
    QTest::newRow("ten thousand rows") << big << 0 << 1 << "0"
                                       << "smart";
}

void TagTableWindowTest::resultsAndSavedBytesMatchTheCommandLine() {
    QFETCH(QByteArray, table);
    QFETCH(int, addressColumn);
    QFETCH(int, typeColumn);
    QFETCH(QString, start);
    QFETCH(QString, family);
    const QString path = writeTable(QStringLiteral("same.csv"), table);
    auto window = openTable(path);
    QVERIFY(waitIdle(*window));
    window->startField()->setText(start);
    window->familyBox()->setCurrentIndex(family == QStringLiteral("s7-200") ? 0 : 1);
    window->addressColumnBox()->setCurrentIndex(addressColumn);
    window->typeColumnBox()->setCurrentIndex(typeColumn + 1);
    QVERIFY(waitIdle(*window));

    const auto &options = window->model()->options();
    QStringList arguments = {QStringLiteral("--csv"),     path,
                             QStringLiteral("--column"),  QString::fromStdString(options.column),
                             QStringLiteral("--start"),   start,
                             QStringLiteral("--family"),  family,
                             QStringLiteral("--headers"), QStringLiteral("zh")};
    if (!options.typeColumn.empty()) {
        arguments << QStringLiteral("--type-column") << QString::fromStdString(options.typeColumn);
    }
    QProcess cli;
    cli.start(cliProgram(), arguments);
    QVERIFY(cli.waitForFinished(30000));
    const QByteArray expected = cli.readAllStandardOutput();

    const QString saved = m_folder.filePath(QStringLiteral("saved.csv"));
    window->saveAs(saved);
    QVERIFY(waitIdle(*window));
    // At most the notice of references that Excel would change, answered 是.
    QVERIFY(m_messages.shown.filter(QStringLiteral("Excel")).size() == m_messages.shown.size());
    QCOMPARE(fileBytes(saved), expected);

    // Row by row, the window's cells are the command line's.
    Records records;
    tarnovel::tag_table::TagTableReader reader(records);
    reader.feed(std::string_view(expected.constData(), std::size_t(expected.size())));
    reader.finish();
    std::vector<std::vector<std::string>> rows;
    for (std::size_t i = 1; i < records.rows.size(); ++i) {
        if (!records.blank[i]) {
            rows.push_back(records.rows[i]);
        }
    }
    const auto &model = *window->model();
    QCOMPARE(std::size_t(model.rowCount()), rows.size());
    const std::size_t results = rows.empty() ? 0 : rows.front().size() - tarnovel::tag_table::kColumns.size();
    for (int row = 0; row < model.rowCount(); ++row) {
        const auto &cells = rows[std::size_t(row)];
        for (const auto &[heading, column] : kSameCells) {
            QCOMPARE(model.index(row, columnNamed(model, heading)).data().toString(),
                     QString::fromStdString(cells[results + column]));
        }
        const auto status = tarnovel::statusOf(model.judged()[model.fileRow(row)]);
        QCOMPARE(status == RowStatus::Error, !cells[results + tarnovel::tag_table::kError].empty());
        QCOMPARE(status == RowStatus::Warning, !cells[results + tarnovel::tag_table::kWarning].empty());
        const bool marked = status == RowStatus::Error || status == RowStatus::Warning;
        QCOMPARE(!model.index(row, columnNamed(model, QStringLiteral("提示"))).data().toString().isEmpty(),
                 marked);
    }
}

void TagTableWindowTest::guessesTheAddressColumn_data() {
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QString>("guessed");
    QTest::addColumn<QString>("guessedType");
    QTest::newRow("second of three") << QByteArray("Name,Address,Note\nPump,V100.0,on\nFan,Q0.1,\n")
                                     << "Address"
                                     << "无";
    QTest::newRow("most addresses, not the first")
        << QByteArray("Note,Tag\nVW0,VW2\nrun,VW4\nstop,I0.1\n") << "Tag"
        << "无";
    QTest::newRow("references") << QByteArray("Id,Ref\n1x,40051\n2x,00014\n") << "Ref"
                                << "无";
    QTest::newRow("no address: the first column") << QByteArray("a,b\nx,y\n") << "a"
                                                  << "无";
    QTest::newRow("type column by its name") << QByteArray("名称,地址,类型\nP,VW0,WORD\n") << "地址"
                                             << "类型";
    QTest::newRow("type column by its cells")
        << QByteArray("名称,地址,格式,备注\nP,VW0,WORD,INT value\nQ,VD2,real,\nR,V1.0,,\n") << "地址"
        << "格式";
    QTest::newRow("a word among types is no type column")
        << QByteArray("名称,地址,格式\nP,VW0,WORD\nQ,VD2,speed\n") << "地址"
        << "无";
}

void TagTableWindowTest::guessesTheAddressColumn() {
    QFETCH(QByteArray, table);
    QFETCH(QString, guessed);
    auto window = openTable(QStringLiteral("guess.csv"), table);
    QVERIFY(waitIdle(*window));
    QFETCH(QString, guessedType);
    QCOMPARE(window->addressColumnBox()->currentText(), guessed);
    QCOMPARE(window->typeColumnBox()->currentText(), guessedType);
}

// TIA Portal's tag export: Logical Address and Data Type chosen by their
// names, the S7-1200's map once chosen, and each table's family and area
// back when it opens again.
void TagTableWindowTest::aTiaTagExportKeepsItsOwnFamilyAndArea() {
    const QString tags =
        writeTable(QStringLiteral("PLCTags.csv"),
                   "Name,Path,Data Type,Logical Address,Comment\n"
                   "Start,Default tag table,Bool,%I0.0,\nSpeed,Default tag table,Real,%DB10.DBD8,\n"
                   "Level,Default tag table,Int,%IW64,\n");
    {
        auto window = openTable(tags);
        QVERIFY(waitIdle(*window));
        QCOMPARE(window->addressColumnBox()->currentText(), QStringLiteral("Logical Address"));
        QCOMPARE(window->typeColumnBox()->currentText(), QStringLiteral("Data Type"));
        window->familyBox()->setCurrentIndex(window->familyBox()->findText(QStringLiteral("S7-1200")));
        window->startField()->setText(QStringLiteral("DB10.DBW0"));
        QTRY_COMPARE(window->model()->index(1, 5).data().toString(), QStringLiteral("%DB10.DBD8"));
        QCOMPARE(window->model()->index(1, 7).data().toString(), QStringLiteral("40005"));
        QVERIFY(window->model()
                    ->index(1, 5)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .contains(QStringLiteral("S7-1200")));
    }
    {
        auto other = openTable(QStringLiteral("tia_other.csv"), "Name,Address\nPump,VW100\n");
        QVERIFY(waitIdle(*other));
        other->familyBox()->setCurrentIndex(other->familyBox()->findText(QStringLiteral("S7-200")));
        other->startField()->setText(QStringLiteral("VB100"));
        QVERIFY(waitIdle(*other));
    }
    auto again = openTable(tags);
    QVERIFY(waitIdle(*again));
    QCOMPARE(again->familyBox()->currentText(), QStringLiteral("S7-1200"));
    QCOMPARE(again->startField()->text(), QStringLiteral("DB10.DBW0"));
    QCOMPARE(again->model()->index(1, 5).data().toString(), QStringLiteral("%DB10.DBD8"));
    // The family and start the other tests open their tables with.
    QSettings stored(m_folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    tarnovel::stored::setFamily(stored, tarnovel::CpuFamily::Smart);
    tarnovel::stored::setStart(stored, QStringLiteral("0"));
}

// GBK words that are valid UTF-8 by chance read as the rest of the file
// does, and its full-width addresses make 地址 the address column.
void TagTableWindowTest::showsAGbkTableInItsOneEncoding() {
    auto window = openTable(
        QStringLiteral("gbk.csv"),
        "\xC3\xFB\xB3\xC6,\xB5\xD8\xD6\xB7\n\xD2\xBA\xCE\xBB,\xA3\xD6\xA3\xD7\xA3\xB1\xA3\xB0\xA3\xB0\n"
        "\xD0\xA1\xD0\xB4,\xA3\xD6\xA3\xD7\xA3\xB2\n\xC7\xB0\xD7\xBA,VW4\n");
    QVERIFY(waitIdle(*window));
    QCOMPARE(window->addressColumnBox()->currentText(), QStringLiteral("地址"));
    const auto &model = *window->model();
    QCOMPARE(shownColumn(model, QStringLiteral("名称")), QStringList({"液位", "小写", "前缀"}));
    QCOMPARE(shownColumn(model, QStringLiteral("PLC 地址")), QStringList({"VW100", "VW2", "VW4"}));
}

void TagTableWindowTest::filtersAndSorts() {
    auto window = openTable(QStringLiteral("filter.csv"),
                            "Name,Address\nPump,VW10\nFan,VW2\nbad,X1\nValve,Q1.5\nTank,VW100\n");
    QVERIFY(waitIdle(*window));
    auto &model = *window->model();
    QCOMPARE(shownColumn(model, QStringLiteral("Name")),
             QStringList({"Pump", "Fan", "bad", "Valve", "Tank"}));
    QVERIFY(window->statusLabel()->text().contains(QStringLiteral("共 5 行，已转换 4，警告 0，错误 1")));

    window->filterField()->setText(QStringLiteral("vw1"));
    QVERIFY(waitIdle(*window));
    QCOMPARE(shownColumn(model, QStringLiteral("Name")), QStringList({"Pump", "Tank"}));
    // A result cell matches too: 40006 is VW10's.
    window->filterField()->setText(QStringLiteral("40006"));
    QVERIFY(waitIdle(*window));
    QCOMPARE(shownColumn(model, QStringLiteral("Name")), QStringList({"Pump"}));
    window->filterField()->clear();
    window->errorsOnlyBox()->setChecked(true);
    QVERIFY(waitIdle(*window));
    QCOMPARE(shownColumn(model, QStringLiteral("Name")), QStringList({"bad"}));
    window->errorsOnlyBox()->setChecked(false);

    // By value, not by text: 40002 < 40006 < 40051, and 00014 first.
    window->view()->sortByColumn(columnNamed(model, QStringLiteral("5位地址")), Qt::AscendingOrder);
    QVERIFY(waitIdle(*window));
    QCOMPARE(shownColumn(model, QStringLiteral("Name")),
             QStringList({"Valve", "Fan", "Pump", "Tank", "bad"}));
    window->view()->sortByColumn(columnNamed(model, QStringLiteral("Name")), Qt::DescendingOrder);
    QVERIFY(waitIdle(*window));
    QCOMPARE(shownColumn(model, QStringLiteral("Name")),
             QStringList({"Valve", "Tank", "Pump", "Fan", "bad"}));
}

void TagTableWindowTest::sortingAndFilteringKeepTheSelectedRow() {
    auto window = openTable(QStringLiteral("keep.csv"),
                            "Name,Address\nPump,VW10\nFan,VW2\nbad,X1\nValve,Q1.5\nTank,VW100\n");
    QVERIFY(waitIdle(*window));
    auto &model = *window->model();
    auto *view = window->view();
    const auto selectedFileRows = [&] {
        std::vector<std::size_t> rows;
        for (const QModelIndex &index : view->selectionModel()->selectedRows()) {
            rows.push_back(model.fileRow(index.row()));
        }
        return rows;
    };
    view->setCurrentIndex(model.index(4, 0)); // Tank
    view->selectRow(4);

    view->sortByColumn(columnNamed(model, QStringLiteral("Name")), Qt::AscendingOrder);
    window->filterField()->setText(QStringLiteral("vw1"));
    QVERIFY(waitIdle(*window));
    QCOMPARE(shownColumn(model, QStringLiteral("Name")), QStringList({"Pump", "Tank"}));
    QCOMPARE(selectedFileRows(), std::vector<std::size_t>{4});
    QVERIFY(view->currentIndex().isValid());
    QCOMPARE(model.fileRow(view->currentIndex().row()), std::size_t{4});

    // Filtered out, the row takes no other row's place in the selection.
    window->filterField()->setText(QStringLiteral("pump"));
    QVERIFY(waitIdle(*window));
    QCOMPARE(selectedFileRows(), std::vector<std::size_t>{});
}

void TagTableWindowTest::copiesTheSelectedRows() {
    auto window = openTable(QStringLiteral("copy.csv"), "Name,Address\nPump,V100.0\nFan,VW2\nbad,X1\n");
    QVERIFY(waitIdle(*window));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QApplication::clipboard()->clear();
    auto *view = window->view();
    view->selectRow(0);
    view->selectionModel()->select(window->model()->index(2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 4); // the headings, two rows, and the end of the last
    QCOMPARE(lines[0],
             QStringLiteral("Name\tAddress\tPLC 地址\tModbus 区\t5位地址\t6位地址\t协议地址\t协议地址("
                            "十六进制)\t数量\t位\t字节\t功能码\t提示\t类型\t数值\t时间\t读取错误"));
    QCOMPARE(lines[1],
             QStringLiteral(
                 "Pump\tV100.0\tV100.0\t保持寄存器\t40051.08\t400051.08\t50\t0x0032\t1\t8\t高字节\t读 03 / "
                 "写 06、16\t\tBOOL\t\t\t"));
    QVERIFY(lines[2].startsWith(QStringLiteral("bad\tX1\t\t\t\t\t\t\t\t\t\t\t")));
    QVERIFY(lines[2].size() > 14);
}

void TagTableWindowTest::doubleClickLooksTheRowUp() {
    RecordingMessages messages;
    tarnovel::WindowSwitcher switcher(messages, {}, [] {});
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       m_folder.filePath(QStringLiteral("user")));
    auto *window =
        tagTable(switcher.openTable(writeTable(QStringLiteral("look.csv"), "Address\n40051.08\nVW10\n")));
    QVERIFY(waitIdle(*window));
    window->startField()->setText(QStringLiteral("VB2"));
    QVERIFY(waitIdle(*window));
    auto *view = window->view();
    const QModelIndex second = window->model()->index(1, 0);
    const QPoint centre = view->visualRect(second).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
    auto *lookup = switcher.lookupWindow();
    QTRY_VERIFY(lookup->isVisible());
    QCOMPARE(lookup->addressField()->text(), QStringLiteral("VW10"));
    QCOMPARE(lookup->startField()->text(), QStringLiteral("2"));
    QCOMPARE(lookup->value(QStringLiteral("5位地址")), QStringLiteral("40005"));
}

void TagTableWindowTest::opensTheTablesNamedOnTheCommandLine() {
    QCOMPARE(tarnovel::tableArguments({"tarnovel", "--version", "a.csv", "b c.csv"}),
             QStringList({"a.csv", "b c.csv"}));
    RecordingMessages messages;
    tarnovel::WindowSwitcher switcher(messages, {}, [] {});
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       m_folder.filePath(QStringLiteral("user")));
    QSettings(QStringLiteral("Tarnovel"), QStringLiteral("Tarnovel"))
        .setValue(QStringLiteral("lookup/start"), "0");
    switcher.start();
    const QString first = writeTable(QStringLiteral("first.csv"), "Address\nVW0\n");
    const QString second = writeTable(QStringLiteral("第二.csv"), "Address\nVW2\n");
    for (const QString &path : tarnovel::tableArguments({"tarnovel", first, second})) {
        QVERIFY(waitIdle(
            *tagTable(switcher.openTable(path)))); // one after the other, for the order of the recent list
    }
    QCOMPARE(switcher.tableWindows().size(), std::size_t(2));
    const std::vector<TagTableWindow *> windows{tagTable(switcher.tableWindows()[0].get()),
                                                tagTable(switcher.tableWindows()[1].get())};
    QVERIFY(waitIdle(*windows[0]) && waitIdle(*windows[1]));
    QCOMPARE(windows[0]->windowTitle(), QStringLiteral("点表 — first.csv"));
    QCOMPARE(windows[1]->windowTitle(), QStringLiteral("点表 — 第二.csv"));
    QVERIFY(windows[1]->isVisible());
    QCOMPARE(shownColumn(*windows[1]->model(), QStringLiteral("5位地址")), QStringList({"40002"}));
    // The latest first in the 点表 menu's list.
    QSettings user(QStringLiteral("Tarnovel"), QStringLiteral("Tarnovel"));
    QCOMPARE(user.value(QStringLiteral("tables/recent")).toStringList().value(0),
             QDir::toNativeSeparators(second));
    windows[0]->close();
    QTRY_COMPARE(switcher.tableWindows().size(), std::size_t(1));
}

void TagTableWindowTest::aFileDroppedOnAWindowOpens() {
    RecordingMessages messages;
    tarnovel::WindowSwitcher switcher(messages, {}, [] {});
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       m_folder.filePath(QStringLiteral("user")));
    const QString path = writeTable(QStringLiteral("dropped.csv"), "Address\nVW0\n");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    for (const auto id : {tarnovel::WindowId::QBit, tarnovel::WindowId::Lookup}) {
        QWidget *window = switcher.window(id);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &drop);
    }
    QCOMPARE(switcher.tableWindows().size(), std::size_t(2));
    QCOMPARE(switcher.tableWindows()[1]->windowTitle(), QStringLiteral("点表 — dropped.csv"));
}

void TagTableWindowTest::cancelStopsALongRead() {
#ifdef _WIN32
    QSKIP("a pipe that holds the read back is a POSIX one");
#else
    // A pipe whose writer holds the read back, however fast the machine is.
    const QString path = m_folder.filePath(QStringLiteral("slow.csv"));
    QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    auto window = openTable(path);
    window->show();
    QFile writer(path);
    QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    writer.write("Name,Address\nA,VW0\n");
    QTRY_VERIFY_WITH_TIMEOUT(window->cancelButton()->isVisible(), 10000);
    QVERIFY(window->busy());
    QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
    writer.write("B,VW2\n");
    writer.close();
    QVERIFY(waitIdle(*window));
    QVERIFY2(window->statusLabel()->text().contains(QStringLiteral("已取消")),
             qPrintable(window->statusLabel()->text()));
    QCOMPARE(window->model()->rowCount(), 0);
    QVERIFY(!window->cancelButton()->isVisible());
#endif
}

void TagTableWindowTest::refusesWhatIsNoTable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // none: a folder, or nothing by that name
    QTest::addColumn<QString>("said");
    QTest::newRow("folder") << "folder" << QByteArray() << "是文件夹";
    QTest::newRow("missing") << "missing.csv" << QByteArray() << "找不到文件";
    QTest::newRow("empty") << "empty.csv" << QByteArray("") << "没有表头行";
    QTest::newRow("cut workbook") << "book.xlsx" << QByteArray("PK\x03\x04\x14\0\0\0", 8)
                                  << "不是有效的 Excel 工作簿";
    // A zip of one empty a.txt: no workbook in it.
    QTest::newRow("zip without a workbook")
        << "other.xlsx"
        << QByteArray::fromHex("504B0304140000000000AF9A8D5D00000000000000000000000005000000612E747874504B010"
                               "21403140000000000AF9A8D"
                               "5D000000000000000000000000050000000000000000000000800100000000612E747874504B0"
                               "50600000000010001003300"
                               "0000230000000000")
        << "缺少工作簿的组成部分";
    QTest::newRow("UTF-16") << "utf16.csv"
                            << QByteArray("\xFF\xFE"
                                          "A\0d\0d\0r\0\n\0",
                                          12)
                            << "UTF-16";
    QTest::newRow("binary") << "image.csv"
                            << QByteArray("\x7F"
                                          "ELF\x02\x01\x01\0\0\0\x01\x02",
                                          13)
                            << "不是文本文件";
    QTest::newRow("image") << "tags.png" << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) << "它是图片";
    QTest::newRow("old workbook") << "tags.xls" << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0", 10)
                                  << "是旧版 Excel 工作簿（.xls），无法读取：请在 Excel 中另存为";
    QTest::newRow("workbook that is no zip") << "tags.xlsx"
                                             << QByteArray("\x7F"
                                                           "ELF\x02\x01\x01\0\0\0\x01\x02",
                                                           13)
                                             << "不是有效的 Excel 工作簿：文件不是 zip 压缩包";
}

void TagTableWindowTest::refusesWhatIsNoTable() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, said);
    QString path = m_folder.filePath(name);
    if (name == QStringLiteral("folder")) {
        QDir(m_folder.path()).mkpath(name);
    } else if (!bytes.isNull()) {
        path = writeTable(name, bytes);
    }
    auto window = openTable(path);
    QVERIFY(waitIdle(*window));
    QVERIFY2(window->statusLabel()->text().contains(said), qPrintable(window->statusLabel()->text()));
    QCOMPARE(window->model()->rowCount(), 0);
    QVERIFY(!window->tableMenu()->findChild<QAction *>(QStringLiteral("另存为"))->isEnabled());
}

void TagTableWindowTest::failedSavesLeaveTheOldFileWhole_data() {
    QTest::addColumn<QString>("place");
    QTest::newRow("folder that is a file") << "not a folder";
#ifndef _WIN32
    // Microsoft Windows ignores a folder's read-only flag.
    QTest::newRow("read-only folder") << "read-only";
    QTest::newRow("disk full (file size limit)") << "full";
#endif
    // Never a device such as /dev/full: run as root, a rename would replace the device with a file.
    QTest::newRow("folder as the target") << "folder";
}

void TagTableWindowTest::failedSavesLeaveTheOldFileWhole() {
    QFETCH(QString, place);
    QByteArray table("Name,Address\n");
    for (int i = 0; i < 2000; ++i) {
        table += "tag" + QByteArray::number(i) + ",VW" + QByteArray::number(2 * i) + "\n";
    }
    auto window = openTable(QStringLiteral("source.csv"), table);
    QVERIFY(waitIdle(*window));
    const QByteArray old("the old file\n");
    QString target;
    QString folder;
    if (place == QStringLiteral("not a folder")) {
        target = writeTable(QStringLiteral("plain"), old) + QStringLiteral("/saved.csv");
    } else if (place == QStringLiteral("folder")) {
        target = m_folder.filePath(QStringLiteral("saved-folder.csv"));
        QDir(m_folder.path()).mkpath(QStringLiteral("saved-folder.csv"));
    } else {
        folder = m_folder.filePath(place);
        QDir(m_folder.path()).mkpath(place);
        target = folder + QStringLiteral("/saved.csv");
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
    }
#ifndef _WIN32
    if (place == QStringLiteral("read-only")) {
        if (geteuid() == 0) {
            QSKIP("root writes into a read-only folder");
        }
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    if (place == QStringLiteral("full")) {
        rlimit small = saved;
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    window->saveAs(target);
    const bool idle = waitIdle(*window);
    setrlimit(RLIMIT_FSIZE, &saved);
#else
    window->saveAs(target);
    const bool idle = waitIdle(*window);
#endif
    QVERIFY(idle);
    QCOMPARE(m_messages.shown.size(), 1);
    QVERIFY2(m_messages.shown[0].contains(QStringLiteral("未改动")), qPrintable(m_messages.shown[0]));
    if (place == QStringLiteral("folder")) {
        QVERIFY(QFileInfo(target).isDir());
    }
    if (!folder.isEmpty()) {
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(fileBytes(target), old);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({"saved.csv"})); // no temporary file left
    }
}

void TagTableWindowTest::asksBeforeOverwritingTheSource() {
    const QByteArray table("Address\nVW0\n");
    const QString path = writeTable(QStringLiteral("own.csv"), table);
    auto window = openTable(path);
    QVERIFY(waitIdle(*window));
    m_messages.answer = false;
    window->saveAs(path);
    QVERIFY(waitIdle(*window));
    QCOMPARE(m_messages.shown.size(), 1);
    QVERIFY(m_messages.shown[0].contains(QStringLiteral("覆盖原点表")));
    QCOMPARE(fileBytes(path), table);
    m_messages.answer = true;
    window->saveAs(path);
    QVERIFY(waitIdle(*window));
    QVERIFY(fileBytes(path).startsWith(QStringLiteral("Address,输入,PLC 地址,Modbus 区").toUtf8()));
}

void TagTableWindowTest::namesTheRowsExcelWouldChange() {
    auto window = openTable(QStringLiteral("excel.csv"), "Address\nVW0\nQ1.5\nVW2\nV102.2\nV100.0\n");
    QVERIFY(waitIdle(*window));
    const QString target = m_folder.filePath(QStringLiteral("excel-out.csv"));
    m_messages.answer = false;
    window->saveAs(target);
    QVERIFY(waitIdle(*window));
    m_messages.answer = true;
    // Q1.5 is 00014 and V102.2 is 40052.10; V100.0's 40051.08 stays as it is.
    QCOMPARE(m_messages.shown.size(), 1);
    QVERIFY2(m_messages.shown[0].contains(QStringLiteral("第 3、5 行")), qPrintable(m_messages.shown[0]));
    QVERIFY(!QFile::exists(target));
}

// The BOM choice writes the plain CSV's bytes after a BOM, unless the table
// has its own; a plain CSV of non-ASCII text without one is warned of once.
void TagTableWindowTest::savesACsvForExcel_data() {
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<bool>("bomAdded");
    QTest::newRow("UTF-8 table") << QByteArray("名称,Address\n泵,VW0\n") << true;
    QTest::newRow("table with its own BOM") << QByteArray("\xEF\xBB\xBF名称,Address\n泵,VW0\n") << false;
}

void TagTableWindowTest::savesACsvForExcel() {
    QFETCH(QByteArray, table);
    QFETCH(bool, bomAdded);
    auto window = openTable(QStringLiteral("excel-bom.csv"), table);
    QVERIFY(waitIdle(*window));
    const QString withBom = m_folder.filePath(QStringLiteral("excel-bom-out.csv"));
    window->saveAs(withBom, tarnovel::SaveFormat::CsvBom);
    QVERIFY(waitIdle(*window));
    QCOMPARE(m_messages.shown, QStringList());
    const QString plain = m_folder.filePath(QStringLiteral("excel-plain-out.csv"));
    window->saveAs(plain, tarnovel::SaveFormat::Csv);
    QVERIFY(waitIdle(*window));
    window->saveAs(plain, tarnovel::SaveFormat::Csv);
    QVERIFY(waitIdle(*window));
    QCOMPARE(fileBytes(withBom), (bomAdded ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + fileBytes(plain));
    QCOMPARE(m_messages.shown.size(), bomAdded ? 1 : 0);
    if (bomAdded) {
        QVERIFY2(m_messages.shown[0].contains(QStringLiteral("没有 BOM")) &&
                     m_messages.shown[0].contains(QStringLiteral("“CSV（UTF-8 带 BOM，Excel）”")),
                 qPrintable(m_messages.shown[0]));
    }
}

// A source gone since it was opened: the table held is saved, the same cells
// as a save from the file gives. A workbook can then no longer be kept
// whole: asked first, it becomes a new one.
void TagTableWindowTest::aDeletedSourceIsSavedFromTheTableHeld_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("asked");
    const int csv = int(tarnovel::SaveFormat::Csv);
    const int xlsx = int(tarnovel::SaveFormat::Xlsx);
    QTest::newRow("CSV table as CSV") << "gone.csv" << csv << false;
    QTest::newRow("CSV table as a workbook") << "gone.csv" << xlsx << false;
    QTest::newRow("workbook as CSV") << "gone.xlsx" << csv << false;
    QTest::newRow("workbook as a new workbook") << "gone.xlsx" << xlsx << true;
}

void TagTableWindowTest::aDeletedSourceIsSavedFromTheTableHeld() {
    QFETCH(QString, source);
    QFETCH(int, format);
    QFETCH(bool, asked);
    using tarnovel::tag_table::XlsxCell;
    const QString path = m_folder.filePath(source);
    if (source.endsWith(QStringLiteral(".csv"))) {
        writeTable(source, "\nName;Address\n  x ;  VB101 \n\"two\nlines\";VW0\n\n;empty\n1\nbad;VX9\n");
    } else {
        tarnovel::tag_table::XlsxWriter writer(path.toStdString(), "Tags");
        const auto text = [](std::size_t column, const char *value) {
            return XlsxCell{column, XlsxCell::Kind::String, value};
        };
        QCOMPARE(writer.writeRow(2, {text(0, "Name"), text(1, "Address")}),
                 tarnovel::tag_table::XlsxWriteFault::None);
        QCOMPARE(writer.writeRow(3, {text(0, "  x "), text(1, "  VB101 ")}),
                 tarnovel::tag_table::XlsxWriteFault::None);
        QCOMPARE(writer.writeRow(5, {text(0, "Pump"), {1, XlsxCell::Kind::Number, "40051"}}),
                 tarnovel::tag_table::XlsxWriteFault::None);
        QCOMPARE(writer.writeRow(6, {text(1, "VX9")}), tarnovel::tag_table::XlsxWriteFault::None);
        QCOMPARE(writer.finish().fault, tarnovel::tag_table::XlsxWriteFault::None);
    }
    auto window = openTable(path);
    QVERIFY(waitIdle(*window));
    const auto saveFormat = tarnovel::SaveFormat(format);
    const QString suffix =
        saveFormat == tarnovel::SaveFormat::Xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".csv");
    const QString before = m_folder.filePath(QStringLiteral("gone-before") + suffix);
    const QString after = m_folder.filePath(QStringLiteral("gone-after") + suffix);
    window->saveAs(before, saveFormat);
    QVERIFY(waitIdle(*window));
    QVERIFY(QFile::remove(path));
    const int rows = window->model()->rowCount();
    m_messages.shown.clear();
    window->saveAs(after, saveFormat);
    QVERIFY(waitIdle(*window));
    QCOMPARE(window->model()->rowCount(), rows); // the window keeps what it showed
    QCOMPARE(m_messages.shown.size(), asked ? 1 : 0);
    if (asked) {
        QVERIFY2(m_messages.shown[0].contains(QStringLiteral("已不存在")) &&
                     m_messages.shown[0].contains(QStringLiteral("新工作簿")),
                 qPrintable(m_messages.shown[0]));
    }
    // Each saved file's cells, by row and column.
    const auto cellsOf = [](const QString &saved) {
        QStringList cells;
        if (saved.endsWith(QStringLiteral(".xlsx"))) {
            const auto read = tarnovel::tag_table::readXlsxSheet(
                saved.toStdString(), {}, [&cells](const tarnovel::tag_table::XlsxRow &row) {
                    for (const auto &cell : row.cells) {
                        cells << QStringLiteral("%1:%2 %3")
                                     .arg(row.number)
                                     .arg(cell.column)
                                     .arg(QString::fromStdString(cell.text));
                    }
                    return true;
                });
            if (read.fault != tarnovel::tag_table::XlsxFault::None) {
                cells << QStringLiteral("unreadable");
            }
            return cells;
        }
        const QByteArray bytes = fileBytes(saved);
        Records records;
        tarnovel::tag_table::TagTableReader reader(records);
        reader.feed(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        reader.finish();
        for (std::size_t row = 0; row < records.rows.size(); ++row) {
            for (std::size_t column = 0; column < records.rows[row].size(); ++column) {
                cells << QStringLiteral("%1:%2 %3")
                             .arg(row)
                             .arg(column)
                             .arg(QString::fromStdString(records.rows[row][column]));
            }
        }
        return cells;
    };
    const QStringList saved = cellsOf(after);
    // The blanks around a cell are kept.
    QVERIFY2(std::any_of(saved.begin(), saved.end(),
                         [](const QString &cell) { return cell.endsWith(QStringLiteral(":0   x ")); }),
             qPrintable(saved.join(QLatin1Char('|'))));
    QCOMPARE(saved, cellsOf(before));
}

// A table big enough that its save is still running when the window goes.
static QByteArray longTable() {
    QByteArray table("Name,Address\n");
    for (int row = 0; row < 100000; ++row) {
        table += "Tag" + QByteArray::number(row) + ",VW" + QByteArray::number(2 * (row % 4000)) + "\n";
    }
    return table;
}

void TagTableWindowTest::closingDuringASaveAsksFirst_data() {
    QTest::addColumn<bool>("close");
    QTest::newRow("kept open") << false;
    QTest::newRow("closed") << true;
}

void TagTableWindowTest::closingDuringASaveAsksFirst() {
    QFETCH(bool, close);
    auto window = openTable(QStringLiteral("closing.csv"), longTable());
    QVERIFY(waitIdle(*window));
    window->show();
    const QString target = m_folder.filePath(QStringLiteral("closing-%1.xlsx").arg(close));
    window->saveAs(target, tarnovel::SaveFormat::Xlsx);
    m_messages.answer = close;
    window->close();
    m_messages.answer = true;
    QCOMPARE(m_messages.shown.size(), 1);
    QVERIFY2(m_messages.shown[0].contains(QStringLiteral("取消保存")), qPrintable(m_messages.shown[0]));
    QCOMPARE(window->isVisible(), !close);
    if (close) {
        window.reset(); // as the program deletes a closed table window
    } else {
        QVERIFY(waitIdle(*window));
    }
    QCOMPARE(QFile::exists(target), !close);
    const QString written = QStringLiteral("closing-%1*").arg(close);
    QCOMPARE(QDir(m_folder.path()).entryList({written}, QDir::Files | QDir::Hidden).size(), close ? 0 : 1);
}

// The program quits with a save running: the save stops before the texts it
// writes go, and the target stays as it was.
void TagTableWindowTest::quittingDuringASaveLeavesTheTargetAsItWas() {
    RecordingMessages messages;
    auto switcher = std::make_unique<tarnovel::WindowSwitcher>(messages, tarnovel::AboutLinks{}, [] {});
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       m_folder.filePath(QStringLiteral("user")));
    auto *window = tagTable(switcher->openTable(writeTable(QStringLiteral("quitting.csv"), longTable())));
    QVERIFY(waitIdle(*window));
    const QString target = writeTable(QStringLiteral("quitting-out.csv"), "old\n");
    window->saveAs(target);
    QVERIFY(window->busy());
    switcher.reset();
    QCOMPARE(fileBytes(target), QByteArray("old\n"));
    QCOMPARE(QDir(m_folder.path()).entryList({QStringLiteral("quitting-out*")}, QDir::Files | QDir::Hidden),
             QStringList({QStringLiteral("quitting-out.csv")}));
}

// Two sheets, the tags on the second, as another program writes them.
void writeTwoSheets(const QString &book) {
    lxw_workbook *workbook = workbook_new(book.toUtf8().constData());
    lxw_worksheet *notes = workbook_add_worksheet(workbook, "Notes");
    worksheet_write_string(notes, 0, 0, "Remark", nullptr);
    worksheet_write_formula(notes, 1, 0, "=1+1", nullptr);
    lxw_worksheet *tags = workbook_add_worksheet(workbook, "符号表");
    worksheet_write_string(tags, 0, 0, "Name", nullptr);
    worksheet_write_string(tags, 0, 1, "Address", nullptr);
    worksheet_write_string(tags, 1, 0, "Level", nullptr);
    worksheet_write_string(tags, 1, 1, "VW100", nullptr);
    worksheet_write_string(tags, 2, 0, "Run", nullptr);
    worksheet_write_string(tags, 2, 1, "Q0.1", nullptr);
    workbook_close(workbook);
}

// Saved over itself, a workbook is kept whole after one question that says
// what changes, with the bytes tarnovel-cli --headers zh writes; the window
// then saves it again without calling it changed.
void TagTableWindowTest::savesAWorkbookOverItselfKeptWhole() {
    const QString book = m_folder.filePath(QStringLiteral("kept.xlsx"));
    writeTwoSheets(book);
    const QString twin = m_folder.filePath(QStringLiteral("kept-twin.xlsx"));
    QVERIFY(QFile::copy(book, twin));
    auto window = openTable(book);
    QVERIFY(waitIdle(*window));
    window->open(book, QStringLiteral("符号表"));
    QVERIFY(waitIdle(*window));
    window->startField()->setText(QStringLiteral("0"));
    window->familyBox()->setCurrentIndex(1);
    QVERIFY(waitIdle(*window));
    const QByteArray original = fileBytes(book);

    m_messages.answer = false;
    window->saveAs(book, tarnovel::SaveFormat::Xlsx);
    QVERIFY(waitIdle(*window));
    QCOMPARE(m_messages.shown.size(), 1);
    QVERIFY2(m_messages.shown[0].contains(
                 QStringLiteral("在 符号表 工作表右侧加入 14 列结果，其他工作表和格式不变")),
             qPrintable(m_messages.shown[0]));
    QCOMPARE(fileBytes(book), original);

    m_messages.answer = true;
    window->saveAs(book, tarnovel::SaveFormat::Xlsx);
    QVERIFY(waitIdle(*window));
    QCOMPARE(m_messages.shown.size(), 2);
    QVERIFY(window->statusLabel()->text().contains(QStringLiteral("已保存到")));

    QProcess cli;
    cli.start(cliProgram(),
              {QStringLiteral("--csv"), twin, QStringLiteral("--sheet"), QStringLiteral("符号表"),
               QStringLiteral("--column"), QString::fromStdString(window->model()->options().column),
               QStringLiteral("--start"), QStringLiteral("0"), QStringLiteral("--family"),
               QStringLiteral("smart"), QStringLiteral("--headers"), QStringLiteral("zh"),
               QStringLiteral("--output"), twin});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(fileBytes(book), fileBytes(twin));
    std::vector<std::vector<tarnovel::tag_table::XlsxCell>> rows;
    tarnovel::tag_table::readXlsxSheet(book.toStdString(), "Notes",
                                       [&rows](const tarnovel::tag_table::XlsxRow &row) {
                                           rows.push_back(row.cells);
                                           return true;
                                       });
    QCOMPARE(rows.size(), std::size_t(2)); // the other sheet is still there

    window->saveAs(book, tarnovel::SaveFormat::Xlsx);
    QVERIFY(waitIdle(*window));
    QCOMPARE(m_messages.shown.size(), 3); // the question only: no word of a changed table
    QVERIFY(window->statusLabel()->text().contains(QStringLiteral("已保存到")));
    QCOMPARE(fileBytes(book), fileBytes(twin)); // the results replaced, not added twice
}

// A workbook with macros is not cut down over itself; to another file a new
// workbook of the sheet alone is offered first.
void TagTableWindowTest::offersANewWorkbookForOneItCannotKeepWhole() {
    const QString book = m_folder.filePath(QStringLiteral("macros.xlsm"));
    writeTwoSheets(book);
    auto window = openTable(book);
    QVERIFY(waitIdle(*window));
    window->open(book, QStringLiteral("符号表"));
    QVERIFY(waitIdle(*window));
    const QByteArray original = fileBytes(book);
    window->saveAs(book, tarnovel::SaveFormat::Xlsx);
    QVERIFY(waitIdle(*window));
    QCOMPARE(m_messages.shown.size(), 1);
    QVERIFY2(m_messages.shown[0].contains(QStringLiteral("含有宏")), qPrintable(m_messages.shown[0]));
    QCOMPARE(fileBytes(book), original);

    const QString target = m_folder.filePath(QStringLiteral("macros-out.xlsx"));
    m_messages.answer = false;
    window->saveAs(target, tarnovel::SaveFormat::Xlsx);
    QVERIFY(waitIdle(*window));
    QCOMPARE(m_messages.shown.size(), 2);
    QVERIFY2(m_messages.shown[1].contains(QStringLiteral("新工作簿")), qPrintable(m_messages.shown[1]));
    QVERIFY(!QFile::exists(target));
    m_messages.answer = true;
    window->saveAs(target, tarnovel::SaveFormat::Xlsx);
    QVERIFY(waitIdle(*window));
    QCOMPARE(tarnovel::tag_table::listXlsxSheets(target.toStdString()).names,
             std::vector<std::string>{"点表"});
}

QTEST_MAIN(TagTableWindowTest)
#include "tag_table_window_test.moc"

// A workbook opens as its CSV twin does; saved as CSV it is the command
// line's conversion of that twin, and saved as a workbook its results are
// text, leading zeros and all.
// 40051.1 as a number may have been typed 40051.10: the row says how to type either.
void TagTableWindowTest::flagsANumberExcelMayHaveChanged() {
    using tarnovel::tag_table::XlsxCell;
    const QString book = m_folder.filePath(QStringLiteral("numbers.xlsx"));
    {
        tarnovel::tag_table::XlsxWriter writer(book.toStdString(), "Tags");
        QCOMPARE(writer.writeRow(1, {{0, XlsxCell::Kind::String, "Address"}}),
                 tarnovel::tag_table::XlsxWriteFault::None);
        QCOMPARE(writer.writeRow(2, {{0, XlsxCell::Kind::Number, "40051.1"}}),
                 tarnovel::tag_table::XlsxWriteFault::None);
        QCOMPARE(writer.writeRow(3, {{0, XlsxCell::Kind::String, "40051.1"}}),
                 tarnovel::tag_table::XlsxWriteFault::None);
        QCOMPARE(writer.finish().fault, tarnovel::tag_table::XlsxWriteFault::None);
    }
    auto window = openTable(book);
    QVERIFY(waitIdle(*window));
    QCOMPARE(
        shownColumn(*window->model(), QStringLiteral("提示")),
        QStringList({QStringLiteral("Excel 会把输入的数字 40051.10 存为 40051.1：若是第 10 位，请以文本输入 "
                                    "'40051.10；若是第 1 位，请输入 '40051.01"),
                     QString()}));
}

void TagTableWindowTest::aWorkbookOpensAndSavesBothWays() {
    using tarnovel::tag_table::XlsxCell;
    const QString book = m_folder.filePath(QStringLiteral("点表.xlsx"));
    {
        tarnovel::tag_table::XlsxWriter writer(book.toStdString(), "Tags");
        const auto text = [](std::size_t column, const char *value) {
            return XlsxCell{column, XlsxCell::Kind::String, value};
        };
        QCOMPARE(writer.writeRow(1, {text(0, "Name"), text(1, "Address")}),
                 tarnovel::tag_table::XlsxWriteFault::None);
        QCOMPARE(writer.writeRow(2, {text(0, "Run"), text(1, "Q0.0")}),
                 tarnovel::tag_table::XlsxWriteFault::None);
        QCOMPARE(writer.writeRow(3, {text(0, "Pump"), {1, XlsxCell::Kind::Number, "40051"}}),
                 tarnovel::tag_table::XlsxWriteFault::None);
        QCOMPARE(writer.writeRow(5, {text(0, "Bad"), text(1, "VX9")}),
                 tarnovel::tag_table::XlsxWriteFault::None);
        QCOMPARE(writer.finish().fault, tarnovel::tag_table::XlsxWriteFault::None);
    }
    auto window = openTable(book);
    QVERIFY(waitIdle(*window));
    const auto &model = *window->model();
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.index(1, columnNamed(model, QStringLiteral("PLC 地址"))).data().toString(),
             QStringLiteral("VW100"));

    const QString twin =
        writeTable(QStringLiteral("twin.csv"), "Name,Address\r\nRun,Q0.0\r\nPump,40051\r\n\r\nBad,VX9\r\n");
    QProcess cli;
    cli.start(cliProgram(), {QStringLiteral("--csv"), twin, QStringLiteral("--column"),
                             QStringLiteral("Address"), QStringLiteral("--headers"), QStringLiteral("zh")});
    QVERIFY(cli.waitForFinished(30000));
    const QString csv = m_folder.filePath(QStringLiteral("from_book.csv"));
    window->saveAs(csv, tarnovel::SaveFormat::Csv);
    QVERIFY(waitIdle(*window));
    QCOMPARE(fileBytes(csv), cli.readAllStandardOutput());

    const QString saved = m_folder.filePath(QStringLiteral("from_book.xlsx"));
    window->saveAs(saved, tarnovel::SaveFormat::Xlsx);
    QVERIFY(waitIdle(*window));
    std::vector<std::vector<XlsxCell>> rows;
    tarnovel::tag_table::readXlsxSheet(saved.toStdString(), "",
                                       [&rows](const tarnovel::tag_table::XlsxRow &row) {
                                           rows.push_back(row.cells);
                                           return true;
                                       });
    QCOMPARE(rows.size(), std::size_t(5));
    QCOMPARE(rows[2][1].kind, XlsxCell::Kind::Number); // the table's own cell keeps its kind
    const auto reference =
        std::find_if(rows[1].begin(), rows[1].end(), [](const XlsxCell &cell) { return cell.column == 5; });
    QVERIFY(reference != rows[1].end());
    QCOMPARE(reference->text, std::string("00001"));
    QCOMPARE(reference->kind, XlsxCell::Kind::String);
}

// The tags may be on any sheet: the window offers them all, and converts
// and saves the one chosen.
void TagTableWindowTest::aWorkbookSheetIsChosenFromItsSheets() {
    const QString book = m_folder.filePath(QStringLiteral("sheets.xlsx"));
    {
        lxw_workbook *workbook = workbook_new(book.toUtf8().constData());
        lxw_worksheet *notes = workbook_add_worksheet(workbook, "Notes");
        worksheet_write_string(notes, 0, 0, "Remark", nullptr);
        worksheet_write_string(notes, 1, 0, "wired 2026", nullptr);
        lxw_worksheet *tags = workbook_add_worksheet(workbook, "Tags");
        worksheet_write_string(tags, 0, 0, "Name", nullptr);
        worksheet_write_string(tags, 0, 1, "Address", nullptr);
        worksheet_write_string(tags, 1, 0, "Level", nullptr);
        worksheet_write_string(tags, 1, 1, "VW100", nullptr);
        worksheet_write_string(tags, 2, 0, "Run", nullptr);
        worksheet_write_string(tags, 2, 1, "Q0.1", nullptr);
        QCOMPARE(workbook_close(workbook), LXW_NO_ERROR);
    }
    auto window = openTable(book);
    QVERIFY(waitIdle(*window));
    QComboBox &sheets = *window->sheetBox();
    QVERIFY(sheets.isVisibleTo(window.get()));
    QCOMPARE(sheets.count(), 2);
    QCOMPARE(sheets.currentText(), QStringLiteral("Notes"));
    QCOMPARE(window->model()->rowCount(), 1);

    sheets.setCurrentIndex(1);
    emit sheets.activated(1);
    QVERIFY(waitIdle(*window));
    const auto &model = *window->model();
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(0, columnNamed(model, QStringLiteral("PLC 地址"))).data().toString(),
             QStringLiteral("VW100"));
    const QString saved = m_folder.filePath(QStringLiteral("tags_sheet.csv"));
    window->saveAs(saved, tarnovel::SaveFormat::Csv);
    QVERIFY(waitIdle(*window));
    QVERIFY(fileBytes(saved).contains("Level,VW100,VW100,"));

    window->open(book, QStringLiteral("Gone"));
    QVERIFY(waitIdle(*window));
    QVERIFY(window->statusLabel()->text().contains(QStringLiteral("没有名为“Gone”的工作表")));
    QCOMPARE(sheets.count(), 2); // the sheets there are stay offered
}

// Opened without a sheet chosen, a workbook whose first sheet is empty opens
// at the table and says so; the empty sheet chosen opens as it is.
void TagTableWindowTest::anEmptyFirstSheetGivesWayToTheTable() {
    const QString book = m_folder.filePath(QStringLiteral("cover.xlsx"));
    {
        lxw_workbook *workbook = workbook_new(book.toUtf8().constData());
        workbook_add_worksheet(workbook, "封面");
        lxw_worksheet *tags = workbook_add_worksheet(workbook, "符号表");
        worksheet_write_string(tags, 0, 0, "Name", nullptr);
        worksheet_write_string(tags, 0, 1, "Address", nullptr);
        worksheet_write_string(tags, 1, 0, "Level", nullptr);
        worksheet_write_string(tags, 1, 1, "VW100", nullptr);
        QCOMPARE(workbook_close(workbook), LXW_NO_ERROR);
    }
    auto window = openTable(book);
    QVERIFY(waitIdle(*window));
    QCOMPARE(window->sheetBox()->currentText(), QStringLiteral("符号表"));
    QCOMPARE(window->model()->rowCount(), 1);
    QVERIFY2(window->statusLabel()->text().startsWith(
                 QStringLiteral("工作表 封面 是空的，已打开 符号表。共 1 行")),
             qPrintable(window->statusLabel()->text()));

    QComboBox &sheets = *window->sheetBox();
    sheets.setCurrentIndex(0);
    emit sheets.activated(0);
    QVERIFY(waitIdle(*window));
    QCOMPARE(window->model()->rowCount(), 0);
    QVERIFY(!window->statusLabel()->text().contains(QStringLiteral("已打开")));
}

// A formula saved without its value in the address or type column is said
// on its row, as tarnovel-cli says it.
void TagTableWindowTest::warnsOfAFormulaWithoutItsValue() {
    const QString book = m_folder.filePath(QStringLiteral("formulas.xlsx"));
    QVERIFY(writeWorkbookParts(
        book, R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Name</t></is></c>)"
              R"(<c r="B1" t="inlineStr"><is><t>Address</t></is></c></row>)"
              R"(<row r="2"><c r="A2" t="inlineStr"><is><t>Level</t></is></c><c r="B2"><f>C9</f></c></row>)"
              R"(<row r="3"><c r="A3" t="inlineStr"><is><t>Run</t></is></c>)"
              R"(<c r="B3" t="inlineStr"><is><t>Q0.1</t></is></c></row>)"));
    auto window = openTable(book);
    QVERIFY(waitIdle(*window));
    QCOMPARE(shownColumn(*window->model(), QStringLiteral("提示")),
             QStringList({QStringLiteral("公式没有缓存值：请在 Excel 中重新计算后保存"), QString()}));
}

// Ctrl+F goes to the filter, Ctrl+S saves where the last save went, Ctrl+L
// looks the current row up; a workbook opens again at the sheet shown last.
void TagTableWindowTest::keysAndTheSheetRemembered() {
    RecordingMessages messages;
    tarnovel::WindowSwitcher switcher(messages, {}, [] {});
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       m_folder.filePath(QStringLiteral("user")));
    const QString book = m_folder.filePath(QStringLiteral("keys.xlsx"));
    writeTwoSheets(book);
    auto *window = tagTable(switcher.openTable(book));
    QVERIFY(waitIdle(*window));
    window->sheetBox()->setCurrentIndex(window->sheetBox()->findText(QStringLiteral("符号表")));
    emit window->sheetBox()->activated(window->sheetBox()->currentIndex());
    QVERIFY(waitIdle(*window));
    QCOMPARE(window->model()->rowCount(), 2);

    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(window->filterField()->hasFocus());

    const QString target = m_folder.filePath(QStringLiteral("keys-out.csv"));
    window->saveAs(target, tarnovel::SaveFormat::Csv);
    QVERIFY(waitIdle(*window));
    const QByteArray saved = fileBytes(target);
    QFile(target).remove();
    window->findChild<QAction *>(QStringLiteral("保存"))->trigger();
    QVERIFY(waitIdle(*window));
    QCOMPARE(fileBytes(target), saved);

    window->view()->setCurrentIndex(window->model()->index(0, 0));
    window->findChild<QAction *>(QStringLiteral("地址查询"))->trigger();
    QTRY_VERIFY(switcher.lookupWindow()->isVisible());
    QCOMPARE(switcher.lookupWindow()->addressField()->text(), QStringLiteral("VW100"));

    window->close();
    auto *again = tagTable(switcher.openTable(book));
    QVERIFY(waitIdle(*again));
    QCOMPARE(again->sheetBox()->currentText(), QStringLiteral("符号表"));
    QCOMPARE(again->model()->rowCount(), 2);
}

// Name and address stay at the left over a second view, the live columns
// come after them once read, and a column hidden from the header's menu,
// the widths and the window's size come back with the table.
void TagTableWindowTest::columnsFrozenMovedHiddenAndKept() {
    const QString path =
        writeTable(QStringLiteral("columns.csv"), "注释,名称,类型,地址\nx,Pump,WORD,VW100\n");
    auto window = openTable(path);
    QVERIFY(waitIdle(*window));
    window->resize(1200, 700);
    window->show();
    const auto &model = *window->model();
    const QTableView *view = window->view();
    const QHeaderView *header = view->horizontalHeader();
    const int note = columnNamed(model, QStringLiteral("注释"));
    const int name = columnNamed(model, QStringLiteral("名称"));
    const int address = columnNamed(model, QStringLiteral("地址"));
    const int value = columnNamed(model, QStringLiteral("数值"));
    QCOMPARE(header->visualIndex(name), 0);
    QCOMPARE(header->visualIndex(address), 1);
    QCOMPARE(header->visualIndex(note), 2);

    auto *frozen = view->findChild<QTableView *>(QStringLiteral("frozenColumns"));
    QVERIFY(frozen != nullptr && frozen->isVisible());
    QCOMPARE(frozen->width(), view->columnWidth(name) + view->columnWidth(address));
    for (int column = 0; column < model.columnCount(); ++column) {
        QCOMPARE(frozen->isColumnHidden(column), column != name && column != address);
    }

    // Nothing listens there: the read fails at once, yet its columns move.
    tarnovel::plc::LinkSettings link;
    link.target = tarnovel::plc::TcpTarget{"127.0.0.1", "1"};
    window->useLink(link);
    window->readOnce();
    QTRY_VERIFY(!window->reading());
    QCOMPARE(header->visualIndex(value), 3);

    QTimer::singleShot(0, this, [] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (menu != nullptr) {
            for (QAction *action : menu->actions()) {
                if (action->text() == QStringLiteral("注释")) {
                    action->toggle();
                }
            }
            menu->close();
        }
    });
    emit view->horizontalHeader()->customContextMenuRequested(QPoint(1, 1));
    QTRY_VERIFY(view->isColumnHidden(note));
    window->view()->setColumnWidth(name, 123);
    window.reset();

    window = openTable(path);
    QVERIFY(waitIdle(*window));
    QVERIFY(window->view()->isColumnHidden(note));
    QCOMPARE(window->view()->columnWidth(name), 123);
    QCOMPARE(window->size(), QSize(1200, 700));
}
