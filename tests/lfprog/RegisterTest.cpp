// lfprog through the card register in an SQLite file: a series fills it and list, find and
// export show it; a second series stops at the first number issued before; a single write
// refuses a duplicate and records a deliberate re-issue; the register chosen by the station's
// settings or --register; a register that cannot record stops everything before the reader; a
// register other accounts can read is named with its fix.
#include <sys/stat.h>

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>

#include "ChipRecorder.h"
#include "LfprogFixture.h"
#include "cards/CardFormat.h"

using namespace lfprogtest;
using namespace std::chrono_literals;

namespace {

std::string DefaultRegisterFile(const QTemporaryDir& dir) {
    return dir.filePath("data/Qor Applikationen/Orvex-FSK/register.sqlite").toStdString();
}

// The register's rows as lfprog lists them, newest first.
std::vector<QJsonObject> RegisterRows(std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"register", "list", "--json"});
    const Result result = RunLfprog(args);
    EXPECT_EQ(result.exit, 0) << result.out << result.err;
    return JsonLines(result.out);
}

std::vector<long long> Numbers(const std::vector<QJsonObject>& rows) {
    std::vector<long long> numbers;
    for (const QJsonObject& row : rows) numbers.push_back(row["number"].toInteger());
    return numbers;
}

void WriteStationSettings(const QTemporaryDir& dir, const std::string& registerSection) {
    const QString folder = dir.filePath("config/Qor Applikationen");
    ASSERT_TRUE(QDir().mkpath(folder));
    std::ofstream(folder.toStdString() + "/Orvex-FSK.ini") << "[Register]\n" << registerSection;
}

}  // namespace

TEST_F(Lfprog, ASeriesFillsTheRegisterThatListFindAndExportShowAndASecondOneStopsAtTheFirst) {
    ChipRecorder chips(Engine());
    vsim::CardFeeder feeder(Engine());
    ASSERT_TRUE(feeder.Start({9, 5, 20ms}));
    const Result series =
        Run({"series", "--from", "100", "--facility", "7", "--count", "5", "--cycle", "20"});
    ASSERT_EQ(series.exit, 0) << series.out << series.err;
    ASSERT_EQ(FedAndWritten(feeder, 5), 5u);
    // Without settings lfprog uses the station's default register in the data home.
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(DefaultRegisterFile(m_dir))));

    const std::map<QString, uint64_t> onChips = chips.Cards();
    const std::vector<QJsonObject> rows = RegisterRows();
    ASSERT_EQ(Numbers(rows), (std::vector<long long>{104, 103, 102, 101, 100}));
    std::map<long long, QString> uidOf;
    for (const QJsonObject& row : rows) {
        const long long number = row["number"].toInteger();
        const QString uid = row["uid"].toString();
        uidOf[number] = uid;
        EXPECT_EQ(row["state"].toString(), "written");
        EXPECT_TRUE(row["verified"].toBool());
        EXPECT_FALSE(row["reissue"].toBool());
        EXPECT_FALSE(row["locked"].toBool());
        EXPECT_EQ(row["format"].toString(), "26");
        EXPECT_EQ(row["facility"].toInteger(), 7);
        EXPECT_EQ(row["chip"].toString(), "ata5577");
        EXPECT_TRUE(row["program_version"].toString().startsWith("lfprog ")) << number;
        EXPECT_FALSE(row["station"].toString().isEmpty());
        EXPECT_EQ(QDateTime::fromString(row["time"].toString(), Qt::ISODate).toUTC().date(),
                  QDate::currentDate());
        // The row names the chip that carries the card.
        ASSERT_TRUE(onChips.count(uid)) << uid.toStdString();
        EXPECT_EQ(onChips.at(uid), vellf::EncodeCardWord(26, 7, static_cast<uint32_t>(number), 0));
    }

    const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
    const std::string yesterday =
        QDate::currentDate().addDays(-1).toString(Qt::ISODate).toStdString();
    const struct {
        std::vector<std::string> filter;
        std::vector<long long> numbers;
    } filters[] = {
        {{"--number", "102"}, {102}},
        {{"--uid", uidOf[103].toLower().mid(1).toStdString()}, {103}},
        {{"--from", today, "--to", today}, {104, 103, 102, 101, 100}},
        {{"--to", yesterday}, {}},
        {{"--number", "105"}, {}},
    };
    for (const auto& c : filters)
        EXPECT_EQ(Numbers(RegisterRows(c.filter)), c.numbers) << c.filter[1];

    const Result found = RunLfprog({"register", "find", "103", "--json"});
    ASSERT_EQ(found.exit, 0) << found.err;
    const QJsonObject card = Json(found.out);
    EXPECT_EQ(card["uid"].toString(), uidOf[103]);
    EXPECT_FALSE(card["time"].toString().isEmpty());
    const Result text = RunLfprog({"register", "find", "103", "--format", "26", "--facility", "7"});
    EXPECT_EQ(text.exit, 0);
    EXPECT_NE(text.out.find(uidOf[103].toStdString()), std::string::npos) << text.out;
    for (const std::vector<std::string>& missing :
         {std::vector<std::string>{"999"}, {"103", "--facility", "8"}, {"103", "--format", "34"}}) {
        std::vector<std::string> args = {"register", "find"};
        args.insert(args.end(), missing.begin(), missing.end());
        EXPECT_EQ(RunLfprog(args).exit, kExitFailure) << missing.back();
    }

    const std::string csv = ScratchPath("register.csv");
    std::ofstream(csv) << "an earlier export\n";
    const Result exported = RunLfprog({"register", "export", csv});
    ASSERT_EQ(exported.exit, 0) << exported.err;
    const std::vector<std::string> csvLines = Lines(ReadFile(csv));
    ASSERT_EQ(csvLines.size(), 6u);
    for (const auto& [number, uid] : uidOf) {
        const auto line = std::find_if(
            csvLines.begin() + 1, csvLines.end(),
            [&](const std::string& l) { return l.find(uid.toStdString()) != std::string::npos; });
        EXPECT_NE(line, csvLines.end()) << number;
    }
    EXPECT_EQ(RunLfprog({"register", "export", "-"}).out, ReadFile(csv));
    // For a German spreadsheet: the same rows, ';' between the fields, UTF-8's byte-order mark.
    const std::string german =
        RunLfprog({"register", "export", "-", "--separator", ";", "--bom"}).out;
    EXPECT_EQ(german.rfind("\xEF\xBB\xBFid;format;", 0), 0u) << german;
    EXPECT_EQ(Lines(german).size(), 6u);
    // Nothing is left beside the export.
    EXPECT_EQ(QDir(m_dir.path()).entryList({"register.csv*"}, QDir::Files).size(), 1);

    // The same numbers once more: the first is refused, naming the chip that carries it, and
    // the chip on the reader stays as it came.
    ASSERT_TRUE(feeder.Start({9, 3, 20ms}));
    const Result again =
        Run({"series", "--from", "102", "--facility", "7", "--count", "3", "--cycle", "20"});
    EXPECT_EQ(again.exit, kExitDuplicate) << again.out << again.err;
    const QJsonObject end = Json(Lines(again.out).back());
    EXPECT_EQ(end["reason"].toString(), "duplicate");
    EXPECT_EQ(end["written"].toInteger(), 0);
    EXPECT_TRUE(end["error"].toString().contains(uidOf[102])) << again.out;
    EXPECT_FALSE(CardOnField());
    EXPECT_EQ(RegisterRows().size(), 5u);
}

TEST_F(Lfprog, AWriteRefusesANumberIssuedBeforeUnlessItIsADeliberateReissue) {
    PlaceFresh();
    const Result first = Run({"write", "--facility", "1", "--number", "42"});
    ASSERT_EQ(first.exit, 0) << first.out << first.err;
    const QString firstUid = Json(first.out)["uid"].toString();

    PlaceFresh();
    const Result refused = Run({"write", "--facility", "1", "--number", "42"});
    EXPECT_EQ(refused.exit, kExitDuplicate) << refused.out;
    EXPECT_TRUE(Json(refused.out)["error"].toString().contains(firstUid)) << refused.out;
    EXPECT_FALSE(CardOnField());

    const Result reissued = Run({"write", "--facility", "1", "--number", "42", "--reissue"});
    ASSERT_EQ(reissued.exit, 0) << reissued.out << reissued.err;
    const std::vector<QJsonObject> written = JsonLines(reissued.out);
    EXPECT_TRUE(written.back()["reissue"].toBool());
    EXPECT_EQ(CardOnField(), vellf::EncodeCardWord(26, 1, 42, 0));

    // The same number with another facility code is another card.
    PlaceFresh();
    EXPECT_EQ(Run({"write", "--facility", "2", "--number", "42"}).exit, 0);

    const std::vector<QJsonObject> rows = RegisterRows({"--number", "42"});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1]["uid"].toString(), written.back()["uid"].toString());
    EXPECT_TRUE(rows[1]["reissue"].toBool());
    EXPECT_EQ(rows[2]["uid"].toString(), firstUid);
    EXPECT_FALSE(rows[2]["reissue"].toBool());
    // A re-issue does not open the number to a series.
    EXPECT_EQ(RunLfprog({"register", "find", "42", "--facility", "1"}).exit, 0);
}

TEST_F(Lfprog, TheRegisterComesFromTheStationsSettingsOrFromTheCommandLine) {
    const std::string own = ScratchPath("own.sqlite");
    struct Case {
        const char* name;
        std::string settings;           // the INI's [Register] section
        std::vector<std::string> args;  // added to the write
        std::string registerFile;       // where the card lands, empty: nowhere
    };
    const Case cases[] = {
        {"defaults", "", {}, DefaultRegisterFile(m_dir)},
        {"switched off", "Enabled=0\n", {}, ""},
        {"own file", "File=" + own + "\n", {}, own},
        {"--register off", "File=" + own + "\n", {"--register", "off"}, ""},
        {"--register file", "Enabled=0\n", {"--register", own}, own},
    };
    int number = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(QString::fromStdString(own));
        QFile::remove(QString::fromStdString(DefaultRegisterFile(m_dir)));
        WriteStationSettings(m_dir, c.settings);
        PlaceFresh();
        std::vector<std::string> args = {"write", "--number", std::to_string(++number)};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result result = Run(args);
        ASSERT_EQ(result.exit, 0) << result.out << result.err;
        for (const std::string& file : {own, DefaultRegisterFile(m_dir)}) {
            const bool used = file == c.registerFile;
            EXPECT_EQ(QFileInfo::exists(QString::fromStdString(file)), used) << file;
            if (used) {
                EXPECT_EQ(Numbers(RegisterRows({"--register", file})),
                          std::vector<long long>{number});
            }
        }
    }
    // Reading a switched-off register is an error of its own.
    WriteStationSettings(m_dir, "Enabled=0\n");
    EXPECT_EQ(RunLfprog({"register", "list"}).exit, kExitRegister);
}

TEST_F(Lfprog, ARegisterThatCannotRecordStopsTheCommandBeforeTheReaderIsOpened) {
    // A path below a plain file cannot be made, not even by root.
    const std::string file = ScratchPath("plain-file");
    std::ofstream(file) << "not a folder\n";
    const std::string unusable = file + "/register.sqlite";
    struct Case {
        std::vector<std::string> args;
        int exit;
    };
    const Case cases[] = {
        {{"write", "--number", "1", "--register", unusable}, kExitRegister},
        {{"series", "--from", "1", "--count", "2", "--register", unusable}, kExitRegister},
        // Nothing listens on port 1 of the loopback.
        {{"write", "--number", "1", "--register", "postgresql://orvex@127.0.0.1:1/orvex"},
         kExitRegister},
        {{"write", "--number", "1", "--register", "postgresql://orvex:secret@127.0.0.1/orvex"},
         kExitUsage},
        {{"write", "--number", "1", "--register", "postgresql://127.0.0.1"}, kExitUsage},
        {{"write", "--number", "1", "--register", "postgresql://127.0.0.1:99999/orvex"},
         kExitUsage},
        {{"series", "--from", "1", "--count", "2", "--register", "off", "--next-free"}, kExitUsage},
        {{"write", "--number", "1", "--next-free"}, kExitUsage},
        // A file that is not a register is refused, and stays as it is.
        {{"write", "--number", "1", "--register", file}, kExitRegister},
        {{"register", "list", "--register", file}, kExitRegister},
        {{"register", "list", "--from", "2026-13-01"}, kExitUsage},
        {{"register", "find"}, kExitUsage},
        {{"register", "find", "x1"}, kExitUsage},
        {{"register", "export", "a", "b"}, kExitUsage},
        {{"register", "export", "--separator", "|"}, kExitUsage},
        {{"register", "export", unusable}, kExitFailure},
    };
    PlaceFresh();
    Engine().ClearRequests();
    for (const Case& c : cases) {
        // The register's own commands take no reader.
        const Result result = c.args[0] == "register" ? RunLfprog([&] {
            std::vector<std::string> args = c.args;
            args.push_back("--json");
            return args;
        }())
                                                      : Run(c.args);
        EXPECT_EQ(result.exit, c.exit) << c.args[0] << " " << c.args.back() << "\n" << result.out;
        ASSERT_FALSE(result.out.empty());
        EXPECT_TRUE(Json(Lines(result.out).back()).contains("error")) << result.out;
    }
    EXPECT_EQ(Engine().RequestCount(), 0u);
    EXPECT_FALSE(CardOnField());
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(DefaultRegisterFile(m_dir))));
    EXPECT_EQ(ReadFile(file), "not a folder\n");
}

TEST_F(Lfprog, ASeriesWithTheNextFreeNumberOfTheSettingsGoesRoundTakenNumbers) {
    PlaceFresh();
    ASSERT_EQ(Run({"write", "--facility", "7", "--number", "101"}).exit, 0);
    WriteStationSettings(m_dir, "NextFree=1\n");
    vsim::CardFeeder feeder(Engine());
    ASSERT_TRUE(feeder.Start({9, 3, 20ms}));
    const Result series =
        Run({"series", "--from", "100", "--facility", "7", "--count", "3", "--cycle", "20"});
    ASSERT_EQ(series.exit, 0) << series.out << series.err;
    std::vector<long long> numbers;
    for (const QJsonObject& event : JsonLines(series.out)) {
        if (event["event"] == "card") numbers.push_back(event["number"].toInteger());
    }
    EXPECT_EQ(numbers, (std::vector<long long>{100, 102, 103}));
    EXPECT_EQ(Numbers(RegisterRows()), (std::vector<long long>{103, 102, 100, 101}));
}

TEST_F(Lfprog, ARowFromANewerProgramIsListedAndExportedWithItsStoredWords) {
    vsim::CardFeeder feeder(Engine());
    ASSERT_TRUE(feeder.Start({9, 1, 20ms}));
    ASSERT_EQ(Run({"series", "--from", "100", "--count", "1", "--cycle", "20"}).exit, 0);
    ASSERT_EQ(FedAndWritten(feeder, 1), 1u);
    // A format and a chip this program does not know, as a newer one may store them.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "newer");
        db.setDatabaseName(QString::fromStdString(DefaultRegisterFile(m_dir)));
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        // The register's rules allow no such change of a card: lifted for the test's own.
        ASSERT_TRUE(query.exec("DROP TRIGGER cards_rules"));
        ASSERT_TRUE(query.exec("UPDATE cards SET format = '48-new', chip = 'tx9000'"));
    }
    QSqlDatabase::removeDatabase("newer");

    const std::vector<QJsonObject> rows = RegisterRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["format"].toString(), "48-new");
    EXPECT_EQ(rows[0]["chip"].toString(), "tx9000");
    EXPECT_EQ(rows[0]["number"].toInteger(), 100);
    const Result text = RunLfprog({"register", "list"});
    EXPECT_EQ(text.exit, 0) << text.err;
    EXPECT_NE(text.out.find("48-new facility 0 number 100 extra 0  tx9000"), std::string::npos)
        << text.out;
    const Result csv = RunLfprog({"register", "export", "-"});
    EXPECT_EQ(csv.exit, 0) << csv.err;
    EXPECT_NE(csv.out.find(",48-new,0,100,0,tx9000,"), std::string::npos) << csv.out;
}

TEST_F(Lfprog, ARegisterOtherAccountsCanReadIsNamedWithTheCommandThatFixesIt) {
    const std::string file = ScratchPath("shared.sqlite");
    std::ofstream{file};  // an empty file opens as a new register
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    const Result listed = RunLfprog({"register", "list", "--register", file});
    EXPECT_EQ(listed.exit, 0) << listed.err;
    EXPECT_NE(listed.err.find("chmod 600 '" + file + "'"), std::string::npos) << listed.err;
}
