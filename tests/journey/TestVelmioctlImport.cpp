#include "PseudoTerminal.h"
#include "StoredRows.h"
#include "VelmioctlRunner.h"

#include <support/RawDatabase.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>

#include <array>
#include <functional>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using sync::test::RawDatabase;

namespace {

const QStringList Secrets{u"encryptedPassword"_s, u"consumerSecret"_s};
const QByteArray Phrase = "a long phrase\n";

QString randomBytes(QRandomGenerator& random)
{
    QByteArray bytes(random.bounded(12), '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random.bounded(256));
    return u"x'%1'"_s.arg(QString::fromLatin1(bytes.toHex()));
}

// A literal of any kind; unusual ones are more frequent than in practice.
QString randomLiteral(QRandomGenerator& random)
{
    static const std::array odd{
        u"NULL"_s,
        u"''"_s,
        u"x''"_s,
        u"0"_s,
        u"-1"_s,
        u"9223372036854775807"_s,
        u"(-9223372036854775807 - 1)"_s,
        u"9007199254740993"_s,
        u"0.1"_s,
        u"-0.0"_s,
        u"5e-324"_s,
        u"1.7976931348623157e308"_s,
        u"9e999"_s,
        u"-9e999"_s,
        u"1e15"_s,
        u"123456789012345678.0"_s,
        u"'\"\\/'"_s,
        u"CAST(x'000A0D1B7F' AS TEXT)"_s,
        u"CAST(x'EDA080' AS TEXT)"_s,
        u"CAST(x'F09F9880EFBFBF' AS TEXT)"_s,
        u"CAST(x'C080' AS TEXT)"_s,
        u"CAST(x'EFBBBF' AS TEXT)"_s,
        u"'{\"blob\": \"AA==\"}'"_s,
        u"'12'"_s,
        u"'2024-05-06T07:08:09.000Z'"_s};
    const auto kind = random.bounded(quint32(odd.size()) + 8);
    if (kind < odd.size())
        return odd[kind];
    if (kind % 3 == 0)
        return QString::number(static_cast<qint64>(random.generate64()));
    return kind % 3 == 1 ? randomBytes(random) : u"CAST(%1 AS TEXT)"_s.arg(randomBytes(random));
}

// Rows of random values in every table, with random ids.
void fillAtRandom(const QString& path, quint32 seed)
{
    QRandomGenerator random(seed);
    RawDatabase database(path);
    database.run(u"BEGIN"_s);
    const QStringList tables = database.run(
        u"SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite%'"
        u" AND name <> 'StoreIdentity' ORDER BY name"_s);
    for (const QString& table : tables) {
        const auto columns =
            database.value(u"SELECT count(*) FROM pragma_table_info('%1')"_s.arg(table)).toInt();
        for (int row = random.bounded(300); row > 0; --row) {
            QStringList values{QString::number(1 + random.bounded(2147483647))};
            for (int column = 1; column < columns; ++column)
                values += randomLiteral(random);
            database.run(u"INSERT OR IGNORE INTO %1 VALUES (%2)"_s.arg(table, values.join(u',')));
        }
    }
    // By an UPDATE, because the schema's trigger changes these columns of a row that is added.
    database.run(u"UPDATE FolderConfiguration SET parentId = 0, rootId = -1 WHERE id % 3 = 0"_s);
    if (seed % 2 == 0)
        database.run(u"DELETE FROM Schedules WHERE id = 1"_s);
    database.run(u"COMMIT"_s);
}

} // namespace

class TestVelmioctlImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        tool = std::make_unique<VelmioctlRunner>();
        run({u"init"_s});
        QCOMPARE(runOther({u"init"_s}).exitCode, 0);
    }

    void cleanup() { tool.reset(); }

    void roundTripIsExact_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed = 1; seed <= 2; ++seed)
            QTest::addRow("seed %u", seed) << seed;
    }

    void roundTripIsExact()
    {
        QFETCH(quint32, seed);
        fillAtRandom(tool->databasePath(), seed);

        const auto made = tool->feed(
            {u"export"_s, u"all.json"_s, u"--with-secrets"_s, u"--passphrase-stdin"_s}, Phrase);
        const auto taken = runOther(
            {u"import"_s, u"all.json"_s, u"--passphrase-stdin"_s, u"--allow-dangling"_s,
             u"--yes"_s},
            Phrase);

        QVERIFY2(made.exitCode <= 1, qPrintable(made.errors));
        QVERIFY2(taken.exitCode == 0, qPrintable(taken.errors));
        QCOMPARE(storedRows(otherPath()), rows());
        QFile file(tool->path(u"all.json"_s));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonParseError error;
        QJsonDocument::fromJson(file.readAll(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        // The second run has nothing left to do.
        const auto again =
            runOther({u"import"_s, u"all.json"_s, u"--passphrase-stdin"_s, u"--json"_s}, Phrase);
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(again.object()[u"imported"_s].toBool(true), false);
    }

    void secretsCrossToOtherKeys()
    {
        fill();
        QCOMPARE(
            tool->feed(
                    {u"export"_s, u"all.json"_s, u"--with-secrets"_s, u"--passphrase-stdin"_s},
                    Phrase)
                .exitCode,
            0);
        QVERIFY(QFile::rename(tool->keyPath(), tool->path(u"old.key"_s)));

        const auto taken =
            runOther({u"import"_s, u"all.json"_s, u"--passphrase-stdin"_s, u"--yes"_s}, Phrase);

        QVERIFY2(taken.exitCode == 0, qPrintable(taken.errors));
        QVERIFY(QFile::exists(tool->keyPath()));
        QVERIFY(runOther({u"signin"_s, u"show"_s, u"1"_s, u"--reveal"_s})
                    .output.contains(u"well hidden"_s));
        QCOMPARE(storedRows(otherPath(), Secrets), storedRows(tool->databasePath(), Secrets));
        QCOMPARE(
            RawDatabase(otherPath()).value(u"SELECT consumerSecret FROM ProductConfiguration"_s),
            u"deep secret"_s);
    }

    void secretsThatCannotBeReadAreCarriedAsTheyAre()
    {
        fill();
        QVERIFY(QFile::rename(tool->keyPath(), tool->path(u"old.key"_s)));

        const auto made = tool->feed(
            {u"export"_s, u"all.json"_s, u"--with-secrets"_s, u"--passphrase-stdin"_s}, Phrase);
        const auto taken =
            runOther({u"import"_s, u"all.json"_s, u"--passphrase-stdin"_s, u"--yes"_s}, Phrase);

        QCOMPARE(made.exitCode, 1);
        QCOMPARE(taken.exitCode, 0);
        QCOMPARE(storedRows(otherPath()), rows());
    }

    void wrongPassphraseChangesNothing()
    {
        fill();
        QCOMPARE(
            tool->feed(
                    {u"export"_s, u"all.json"_s, u"--with-secrets"_s, u"--passphrase-stdin"_s},
                    Phrase)
                .exitCode,
            0);
        const QStringList before = storedRows(otherPath());

        const auto taken = runOther(
            {u"import"_s, u"all.json"_s, u"--passphrase-stdin"_s, u"--yes"_s}, "another phrase\n");

        QCOMPARE(taken.exitCode, 7);
        QVERIFY(!taken.errors.contains(u"another"_s));
        QCOMPARE(storedRows(otherPath()), before);
    }

    void secretsCanBeLeftBehind()
    {
        fill();
        QCOMPARE(
            tool->feed(
                    {u"export"_s, u"all.json"_s, u"--with-secrets"_s, u"--passphrase-stdin"_s},
                    Phrase)
                .exitCode,
            0);

        const auto taken =
            runOther({u"import"_s, u"all.json"_s, u"--without-secrets"_s, u"--yes"_s});

        QCOMPARE(taken.exitCode, 0);
        QVERIFY(taken.errors.contains(u"New sign-ins without a password: 1."_s));
        QCOMPARE(storedRows(otherPath(), Secrets), storedRows(tool->databasePath(), Secrets));
        QCOMPARE(
            RawDatabase(otherPath())
                .value(u"SELECT encryptedPassword IS NULL FROM AuthenticationConfiguration"_s),
            u"1"_s);
    }

    void storedSecretsStayWithoutOthers()
    {
        fill();
        const QStringList before = rows();
        QByteArray text = exported();
        QCOMPARE(text.count("\"kim\""), 1);
        QCOMPARE(text.count("\"product\""), 1);
        tool->writeFile(
            u"all.json"_s, text.replace("\"kim\"", "\"lee\"").replace("\"product\"", "\"thing\""));

        run({u"import"_s, u"all.json"_s, u"--yes"_s});

        execute(u"UPDATE AuthenticationConfiguration SET userName = 'kim'"_s);
        QVERIFY(rows() != before);
        execute(u"UPDATE ProductConfiguration SET name = 'product' WHERE id = 5"_s);
        QCOMPARE(rows(), before);
    }

    void changedExportWithSecretsIsRefused_data()
    {
        QTest::addColumn<std::function<void(QByteArray&)>>("change");
        const auto add = [](const char* name, const std::function<void(QByteArray&)>& change) {
            QTest::newRow(name) << change;
        };
        add("address",
            [](QByteArray& text) { text.replace("dav.example.com", "dav.example.net"); });
        add("user", [](QByteArray& text) { text.replace("\"kim\"", "\"lee\""); });
        add("secret in the place of another", [](QByteArray& text) {
            QByteArrayList lines = text.split('\n');
            QList<qsizetype> places;
            for (qsizetype at = 0; at < lines.size(); ++at) {
                if (lines.at(at).contains("\"consumerSecret\""))
                    places += at;
            }
            QCOMPARE(places.size(), 2);
            lines.swapItemsAt(places.at(0), places.at(1));
            text = lines.join('\n');
        });
        add("number",
            [](QByteArray& text) { text.replace("\"syncInterval\": 30", "\"syncInterval\": 31"); });
        add("blank", [](QByteArray& text) { text.replace("\"id\": 8,", "\"id\":  8,"); });
        add("line end", [](QByteArray& text) { text += '\n'; });
        add("without a table", [](QByteArray& text) {
            const qsizetype start = text.indexOf(",\n    \"ServerConfiguration\"");
            const qsizetype end = text.indexOf("\n  },\n  \"seal\"");
            QVERIFY(start > 0 && end > start);
            text.remove(start, end - start);
        });
        add("cut in the middle", [](QByteArray& text) { text.truncate(text.size() / 2); });
        add("cut by a byte", [](QByteArray& text) { text.chop(1); });
        add("without its seal", [](QByteArray& text) {
            text.truncate(text.indexOf(",\n  \"seal\""));
            text += "\n}\n";
        });
        add("other seal", [](QByteArray& text) {
            const qsizetype seal = text.indexOf("\"seal\": \"") + 9;
            text.replace(seal, 43, QByteArray(43, 'A'));
        });
    }

    void changedExportWithSecretsIsRefused()
    {
        QFETCH(const std::function<void(QByteArray&)>, change);
        QByteArray text = sealedExport();
        const QByteArray before = text;
        change(text);
        QVERIFY(text != before);
        tool->writeFile(u"all.json"_s, text);
        const QStringList stored = storedRows(otherPath());

        const auto refused =
            runOther({u"import"_s, u"all.json"_s, u"--passphrase-stdin"_s, u"--yes"_s}, Phrase);

        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(
            refused.errors.contains(
                u"all.json\" was changed after it was written, or is not complete."_s),
            qPrintable(refused.errors));
        QVERIFY(refused.errors.contains(u"--without-secrets"_s));
        QCOMPARE(refused.output, QString());
        QCOMPARE(storedRows(otherPath()), stored);
    }

    void secretsAreOfNoUseInAnOlderFormat()
    {
        QByteArray text = sealedExport();
        text.replace("\"formatVersion\": 2", "\"formatVersion\": 1");
        text.truncate(text.indexOf(",\n  \"seal\""));
        tool->writeFile(u"all.json"_s, text + "\n}\n");

        const auto refused =
            runOther({u"import"_s, u"all.json"_s, u"--passphrase-stdin"_s, u"--yes"_s}, Phrase);

        QCOMPARE(refused.exitCode, 7);
    }

    void changedExportIsImportedWithoutItsSecrets()
    {
        QByteArray text = sealedExport();
        text.replace("dav.example.com", "dav.example.net");
        tool->writeFile(u"all.json"_s, text);

        const auto taken =
            runOther({u"import"_s, u"all.json"_s, u"--without-secrets"_s, u"--yes"_s});

        QVERIFY2(taken.exitCode == 0, qPrintable(taken.errors));
        QCOMPARE(
            RawDatabase(otherPath()).value(u"SELECT davUrl FROM ServerConfiguration"_s),
            u"https://dav.example.net/dav"_s);
        QCOMPARE(
            RawDatabase(otherPath())
                .value(u"SELECT encryptedPassword IS NULL FROM AuthenticationConfiguration"_s),
            u"1"_s);
    }

    void exportThatChangesBeforeTheAnswerIsRefused()
    {
        fill();
        QByteArray text = exportedWithSecrets();
        tool->writeFile(u"all.json"_s, text);
        tool->writeFile(u"phrase"_s, Phrase);
        execute(u"DELETE FROM ServerConfiguration"_s);
        const QStringList before = rows();

        PseudoTerminal terminal(
            *tool, {u"import"_s, tool->path(u"all.json"_s), u"--passphrase-file"_s,
                    tool->path(u"phrase"_s)});
        QVERIFY(terminal.waitFor("[y/N] "));
        tool->writeFile(u"all.json"_s, text.replace("dav.example.com/dav", "dav.example.net/dav"));
        terminal.type("y\n");

        QVERIFY(terminal.waitFor("the export was changed while it was read"));
        QCOMPARE(terminal.exitCode(), 2);
        QCOMPARE(rows(), before);
    }

    void exportOfAnEarlierVersionIsImportedWithAWarning()
    {
        QVERIFY(QFile::copy(
            QStringLiteral(VELMIO_TEST_DATA "/export-version-1.json"), tool->path(u"old.json"_s)));

        const auto taken =
            runOther({u"import"_s, u"old.json"_s, u"--passphrase-stdin"_s, u"--yes"_s}, "phrase\n");

        QVERIFY2(taken.exitCode == 0, qPrintable(taken.errors));
        QVERIFY2(
            taken.errors.contains(u"nothing shows whether it was changed since"_s),
            qPrintable(taken.errors));
        QVERIFY(runOther({u"signin"_s, u"show"_s, u"1"_s, u"--reveal"_s})
                    .output.contains(u"well hidden"_s));
    }

    void frozenSealedExportIsImported()
    {
        QVERIFY(QFile::copy(
            QStringLiteral(VELMIO_TEST_DATA "/export-version-2.json"), tool->path(u"old.json"_s)));

        const auto taken = runOther(
            {u"import"_s, u"old.json"_s, u"--passphrase-stdin"_s, u"--yes"_s}, "a phrase of old\n");

        QVERIFY2(taken.exitCode == 0, qPrintable(taken.errors));
        QVERIFY(!taken.errors.contains(u"nothing shows"_s));
        QVERIFY(runOther({u"signin"_s, u"show"_s, u"1"_s, u"--reveal"_s})
                    .output.contains(u"well hidden"_s));
    }

    void movedSecretOfAnEarlierVersionIsRefused()
    {
        QFile file(QStringLiteral(VELMIO_TEST_DATA "/export-version-1.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        tool->writeFile(
            u"old.json"_s,
            file.readAll().replace(
                "\"id\": 1,\n          \"domain\"", "\"id\": 2,\n          \"domain\""));

        const auto taken =
            runOther({u"import"_s, u"old.json"_s, u"--passphrase-stdin"_s, u"--yes"_s}, "phrase\n");

        QCOMPARE(taken.exitCode, 2);
        QVERIFY2(taken.errors.contains(u"is damaged"_s), qPrintable(taken.errors));
    }

    void maskedValuesStayAsTheyAreStored()
    {
        addCredentials();
        const QStringList before = rows();
        tool->writeFile(u"all.json"_s, exported());

        const auto taken = tool->json({u"import"_s, u"all.json"_s, u"--replace"_s, u"--yes"_s});

        QCOMPARE(taken.exitCode, 0);
        QCOMPARE(taken.object()[u"imported"_s].toBool(true), false);
        QCOMPARE(taken.object()[u"keptMasked"_s].toInt(-1), 0);
        QCOMPARE(rows(), before);
    }

    void rowWithMaskedValuesTakesTheOtherChanges()
    {
        addCredentials();
        tool->writeFile(u"all.json"_s, exported().replace("\"vcdiff\"", "\"other\""));
        const QStringList before = rows();

        run({u"import"_s, u"all.json"_s, u"--yes"_s});

        QVERIFY(rows() != before);
        execute(u"UPDATE ServerConfiguration SET binaryDiffEncoder = 'vcdiff'"_s);
        QCOMPARE(rows(), before);
    }

    void maskThatDiffersFromTheStoredValueIsNamed()
    {
        addCredentials();
        QByteArray text = exported();
        text.replace("https://dav.example.com/dav", "https://dav.example.net/dav");
        tool->writeFile(u"all.json"_s, text);
        const QStringList before = rows();

        const auto taken = tool->run({u"import"_s, u"all.json"_s, u"--yes"_s});

        QVERIFY2(taken.exitCode == 0, qPrintable(taken.errors));
        QVERIFY2(
            taken.errors.contains(
                u"Masked values that differ from the stored ones, which stay: 1.\nLine "_s),
            qPrintable(taken.errors));
        QVERIFY(taken.errors.contains(u": ServerConfiguration 8, davUrl.\n"_s));
        QCOMPARE(rows(), before);
    }

    void newRowHasOnlyWhatAMaskShows()
    {
        addCredentials();
        tool->writeFile(u"all.json"_s, exported());

        const auto taken = runOther({u"import"_s, u"all.json"_s, u"--yes"_s});

        QVERIFY2(taken.exitCode == 0, qPrintable(taken.errors));
        QVERIFY(taken.errors.contains(u"Masked values of new rows: 4."_s));
        QCOMPARE(
            RawDatabase(otherPath())
                .value(u"SELECT alias || '|' || davUrl || '|' || webServiceUrl || '|' ||"
                       u" nameValueProperties FROM ServerConfiguration"_s),
            u"see https://h.example/x|https://dav.example.com/dav|https://team.example.com|"_s);
    }

    void maskedValuesCrossWithThePassphrase()
    {
        addCredentials();
        const QByteArray text = exportedWithSecrets();
        for (const char* const credential : {"hidden", "t0ken", "pr0perty"})
            QVERIFY(!text.contains(credential));
        tool->writeFile(u"all.json"_s, text);

        const auto taken =
            runOther({u"import"_s, u"all.json"_s, u"--passphrase-stdin"_s, u"--yes"_s}, Phrase);
        const auto without =
            tool->run({u"import"_s, u"all.json"_s, u"--without-secrets"_s, u"--yes"_s});

        QVERIFY2(taken.exitCode == 0, qPrintable(taken.errors));
        QCOMPARE(storedRows(otherPath()), rows());
        QVERIFY2(without.exitCode == 0, qPrintable(without.errors));
        QCOMPARE(storedRows(otherPath()), rows());
    }

    void valuesThatNoClientWritesAreNamed()
    {
        addCredentials();
        QByteArray text = exported();
        // As a server can have it stored through a value that is written without an escape.
        const QByteArray nested =
            "<NameValueXml><k><![CDATA[]]>" + QByteArray("<a>").repeated(30'000);
        text.replace("{\"masked\": \"\"}", '"' + nested + '"');
        tool->writeFile(u"all.json"_s, text);

        const auto taken = tool->run({u"import"_s, u"all.json"_s, u"--yes"_s});
        const auto found = tool->run({u"doctor"_s});

        QVERIFY2(taken.exitCode == 0, qPrintable(taken.errors));
        QVERIFY2(
            taken.errors.contains(
                u"elements inside of them, which no client writes: 1. Compare these records with "
                u"the server.\nLine "_s),
            qPrintable(taken.errors));
        QVERIFY(taken.errors.contains(u": ServerConfiguration 8, nameValueProperties.\n"_s));
        QVERIFY(found.output.contains(u"record.xml-nested"_s));
        QVERIFY(!tool->run({u"import"_s, u"all.json"_s, u"--dry-run"_s})
                     .errors.contains(u"elements inside"_s));
    }

    void rowsAreMatchedById()
    {
        execute(u"INSERT INTO ServerConfiguration (id, alias) VALUES (2, 'two'), (3, 'three')"_s);
        tool->writeFile(u"all.json"_s, exported());
        execute(u"DELETE FROM ServerConfiguration WHERE id = 2"_s);
        execute(u"UPDATE ServerConfiguration SET alias = 'else' WHERE id = 3"_s);
        execute(u"INSERT INTO ServerConfiguration (id, alias) VALUES (4, 'four')"_s);

        const auto taken = tool->json({u"import"_s, u"all.json"_s, u"--yes"_s});

        QCOMPARE(taken.exitCode, 0);
        QCOMPARE(
            taken.object()[u"tables"_s][u"ServerConfiguration"_s].toObject(), (QJsonObject{
                                                                                  {u"new"_s, 1},
                                                                                  {u"changed"_s, 1},
                                                                                  {u"removed"_s, 0},
                                                                                  {u"same"_s, 0},
                                                                                  {u"stay"_s, 1}}));
        RawDatabase database(tool->databasePath());
        QCOMPARE(
            database.run(u"SELECT id || alias FROM ServerConfiguration ORDER BY id"_s),
            (QStringList{u"2two"_s, u"3three"_s, u"4four"_s}));
    }

    void replaceRemovesOtherRows()
    {
        execute(u"INSERT INTO ServerConfiguration (id, alias) VALUES (2, 'two')"_s);
        const QByteArray text = exported();
        tool->writeFile(u"all.json"_s, text);
        execute(u"INSERT INTO ServerConfiguration (id, alias) VALUES (4, 'four')"_s);

        const auto taken = tool->json({u"import"_s, u"all.json"_s, u"--replace"_s, u"--yes"_s});

        QCOMPARE(taken.object()[u"tables"_s][u"ServerConfiguration"_s][u"removed"_s].toInt(), 1);
        RawDatabase database(tool->databasePath());
        QCOMPARE(
            database.run(u"SELECT id || alias FROM ServerConfiguration"_s), QStringList{u"2two"_s});
    }

    void importedIdsIdentifyNothingOnTheDisk()
    {
        execute(u"INSERT INTO FileConfiguration (id, clientPath) VALUES (7, '/a')"_s);
        tool->writeFile(u"all.json"_s, exported());
        execute(u"UPDATE FileConfiguration SET clientPath = '/b'"_s);
        execute(u"INSERT INTO FileOnDisk VALUES (7, 1, 2, 3)"_s);

        run({u"import"_s, u"all.json"_s, u"--yes"_s});

        RawDatabase database(tool->databasePath());
        QCOMPARE(database.value(u"SELECT clientPath FROM FileConfiguration"_s), u"/a"_s);
        QCOMPARE(database.value(u"SELECT count(*) FROM FileOnDisk"_s), u"0"_s);
    }

    void pathsOfAnotherSystemAreMapped()
    {
        fillAsOnWindows();
        tool->writeFile(u"all.json"_s, exported());
        execute(u"DELETE FROM FolderConfiguration"_s);
        execute(u"DELETE FROM FileConfiguration"_s);

        const auto run = tool->json(
            {u"import"_s, u"all.json"_s, u"--map"_s, u"C:\\Users\\kim=/home/kim"_s, u"--map"_s,
             u"C:/Users/kim/Work=/media/a=b"_s, u"--yes"_s});

        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        QCOMPARE(run.object()[u"mapped"_s].toInt(), 4);
        QVERIFY2(run.errors.contains(u"velmioctl folder relocate"_s), qPrintable(run.errors));
        RawDatabase database(tool->databasePath());
        QCOMPARE(
            database.run(u"SELECT clientPath FROM FolderConfiguration ORDER BY id"_s),
            (QStringList{u"/media/a=b"_s, u"/media/a=b/sub"_s, u"/home/kim/Notes"_s}));
        QCOMPARE(
            database.value(u"SELECT clientPath FROM FileConfiguration"_s),
            u"/media/a=b/sub/\u00e4.txt"_s);
        const QString links = database.value(u"SELECT fileLinks FROM FileConfiguration"_s);
        QVERIFY2(links.contains(u"Path=\"/home/kim/Notes/n.txt\""), qPrintable(links));
        QVERIFY2(links.contains(u"Path=\"b.txt\""), qPrintable(links));
        QCOMPARE(
            database.run(u"SELECT rootId FROM RootFolderMark WHERE paused = 1 AND"
                         u" length(mark) = 32 ORDER BY 1"_s),
            (QStringList{u"1"_s, u"3"_s}));
    }

    void aMappingThatChangesNothingIsRefused_data()
    {
        QTest::addColumn<QString>("mapping");
        QTest::addColumn<QString>("text");
        QTest::newRow("not used") << u"D:\\Users=/home"_s << u"the export has no path"_s;
        QTest::newRow("no paths") << u"kim=lee"_s << u"Give two absolute paths"_s;
        QTest::newRow("one path") << u"/home/kim"_s << u"Give two absolute paths"_s;
        QTest::newRow("relative") << u"/home/kim=Work"_s << u"Give two absolute paths"_s;
    }

    void aMappingThatChangesNothingIsRefused()
    {
        QFETCH(const QString, mapping);
        QFETCH(const QString, text);
        fillAsOnWindows();
        tool->writeFile(u"all.json"_s, exported());
        execute(u"DELETE FROM FolderConfiguration"_s);
        const QByteArray before = tool->databaseBytes();

        const auto run = tool->run({u"import"_s, u"all.json"_s, u"--map"_s, mapping, u"--yes"_s});

        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.errors.contains(text), qPrintable(run.errors));
        QCOMPARE(tool->databaseBytes(), before);
    }

    void tablesThatAreNotExportedStay()
    {
        fill();
        const QByteArray part =
            tool->run({u"export"_s, u"--tables"_s, u"Schedules"_s}).output.toUtf8();
        tool->writeFile(u"part.json"_s, part);
        const QStringList before = rows();
        execute(u"INSERT INTO Schedules (id, folderConfigurationId) VALUES (2, 0)"_s);

        run({u"import"_s, u"part.json"_s, u"--replace"_s, u"--yes"_s});

        execute(u"UPDATE sqlite_sequence SET seq = 1 WHERE name = 'Schedules'"_s);
        QCOMPARE(rows(), before);
    }

    void idsAreNotGivenAgain()
    {
        execute(u"INSERT INTO ServerConfiguration (id) VALUES (70)"_s);
        execute(u"DELETE FROM ServerConfiguration"_s);
        tool->writeFile(u"all.json"_s, exported());

        QCOMPARE(runOther({u"import"_s, u"all.json"_s, u"--yes"_s}).exitCode, 0);

        QVERIFY(
            tool->execute(u"INSERT INTO ServerConfiguration (alias) VALUES ('x')"_s, otherPath()));
        QCOMPARE(RawDatabase(otherPath()).value(u"SELECT id FROM ServerConfiguration"_s), u"71"_s);
    }

    void idsOfTheDatabaseAreNotGivenAgain()
    {
        QVERIFY(tool->execute(u"INSERT INTO ServerConfiguration (id) VALUES (70)"_s, otherPath()));
        QVERIFY(tool->execute(u"DELETE FROM ServerConfiguration"_s, otherPath()));
        execute(u"INSERT INTO ServerConfiguration (id) VALUES (2)"_s);
        tool->writeFile(u"all.json"_s, exported());

        QCOMPARE(runOther({u"import"_s, u"all.json"_s, u"--yes"_s}).exitCode, 0);

        QVERIFY(
            tool->execute(u"INSERT INTO ServerConfiguration (alias) VALUES ('x')"_s, otherPath()));
        QCOMPARE(
            RawDatabase(otherPath()).value(u"SELECT max(id) FROM ServerConfiguration"_s), u"71"_s);
    }

    void dryRunChangesNothing()
    {
        fill();
        tool->writeFile(u"all.json"_s, exported());
        const QStringList before = storedRows(otherPath());

        const auto answer = runOther({u"import"_s, u"all.json"_s, u"--dry-run"_s});

        QCOMPARE(answer.exitCode, 0);
        QVERIFY(answer.output.contains(
            u"\n  2        0        0     0     0  FolderConfiguration\n"_s));
        QVERIFY(!answer.output.contains(u"Imported"_s));
        QCOMPARE(storedRows(otherPath()), before);
        QVERIFY(!QFile::exists(otherPath() + u"-backups"_s));
    }

    void importIsAskedForAndBackedUp()
    {
        tool->writeFile(u"all.json"_s, exported());
        fill();
        const QStringList before = rows();

        PseudoTerminal terminal(*tool, {u"import"_s, tool->path(u"all.json"_s), u"--replace"_s});
        QVERIFY(terminal.waitFor("add 0 rows, change 0 and remove 8? [y/N] "));
        terminal.type("y\n");

        QCOMPARE(terminal.exitCode(), 0);
        QVERIFY(rows() != before);
        QCOMPARE(backups(tool->databasePath()).size(), 1);
        QCOMPARE(
            storedRows(
                tool->databasePath() + u"-backups/"_s + backups(tool->databasePath()).first()),
            before);
    }

    void answerNoChangesNothing()
    {
        fill();
        tool->writeFile(u"all.json"_s, exported());
        execute(u"DELETE FROM Schedules"_s);
        const QStringList before = rows();

        PseudoTerminal terminal(*tool, {u"import"_s, tool->path(u"all.json"_s)});
        QVERIFY(terminal.waitFor("[y/N] "));
        terminal.type("n\n");

        QCOMPARE(terminal.exitCode(), 1);
        QCOMPARE(rows(), before);
        QCOMPARE(backups(tool->databasePath()), QStringList());
        QCOMPARE(tool->run({u"import"_s, u"all.json"_s}).exitCode, 2);
    }

    void changesSinceThePlanEndIt()
    {
        fill();
        tool->writeFile(u"all.json"_s, exported());
        execute(u"DELETE FROM Schedules"_s);

        PseudoTerminal terminal(*tool, {u"import"_s, tool->path(u"all.json"_s)});
        QVERIFY(terminal.waitFor("[y/N] "));
        execute(u"UPDATE FileConfiguration SET name = 'meanwhile'"_s);
        const QStringList before = rows();
        terminal.type("y\n");

        QVERIFY(terminal.waitFor("has changed since the plan was shown"));
        QCOMPARE(terminal.exitCode(), 4);
        QCOMPARE(rows(), before);
    }

    void brokenReferencesAreRefusedWithTheirLine_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        const auto add = [](const char* table, const char* column) {
            QTest::addRow("%s.%s", table, column)
                << QString::fromLatin1(table) << QString::fromLatin1(column);
        };
        add("AuthenticationConfiguration", "serverId");
        add("ProductConfiguration", "serverId");
        add("FolderConfiguration", "authenticationId");
        add("FolderConfiguration", "productConfigurationId");
        add("FolderConfiguration", "parentId");
        add("FolderConfiguration", "rootId");
        for (const char* const table :
             {"FileConfiguration", "GeneratedFileConfiguration", "BaseFileConfiguration"}) {
            add(table, "folderConfigurationId");
            add(table, "rootFolderId");
            add(table, "productConfigurationId");
        }
        add("GeneratedFileConfiguration", "parentFileId");
        add("BaseFileConfiguration", "parentFileId");
        add("Schedules", "folderConfigurationId");
    }

    void brokenReferencesAreRefusedWithTheirLine()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        fill();
        execute(u"INSERT INTO %1 (id, %2) VALUES (40, 99)"_s.arg(table, column));
        const QByteArray text = exported();
        tool->writeFile(u"all.json"_s, text);
        const qsizetype row = text.indexOf("\"id\": 40,");
        const auto line = text.left(row).count('\n'); // of the brace before it
        const QStringList before = storedRows(otherPath());

        const auto refused = runOther({u"import"_s, u"all.json"_s, u"--yes"_s});
        const QStringList after = storedRows(otherPath());
        const auto allowed =
            runOther({u"import"_s, u"all.json"_s, u"--yes"_s, u"--allow-dangling"_s});

        const QString message = u"Line %1: %3 40 has the %2 99, which does not exist in "_s.arg(
            QString::number(line), column, table);
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.errors.contains(message), qPrintable(refused.errors));
        QCOMPARE(after, before);
        QCOMPARE(allowed.exitCode, 0);
        QVERIFY(allowed.errors.contains(message));
        QCOMPARE(storedRows(otherPath(), Secrets), storedRows(tool->databasePath(), Secrets));
    }

    void referencesThatARemovalBreaksAreRefused()
    {
        const QByteArray text =
            tool->run({u"export"_s, u"--tables"_s, u"FolderConfiguration"_s}).output.toUtf8();
        tool->writeFile(u"none.json"_s, text);
        fill();
        const QStringList before = rows();

        const auto refused = tool->run({u"import"_s, u"none.json"_s, u"--replace"_s, u"--yes"_s});

        QCOMPARE(refused.exitCode, 2);
        QVERIFY(refused.errors.contains(
            u"In the database: BaseFileConfiguration 9 has the folderConfigurationId 7, which does not"_s));
        QCOMPARE(rows(), before);
    }

    void referencesOfStoredRowsAreNotBroken()
    {
        fill();
        execute(u"UPDATE FolderConfiguration SET authenticationId = 99"_s);
        tool->writeFile(u"all.json"_s, exported());
        execute(u"UPDATE FolderConfiguration SET authenticationId = 1"_s);

        const auto refused = tool->run({u"import"_s, u"all.json"_s, u"--yes"_s});

        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(
            refused.errors.contains(u"has the authenticationId 99, which does not exist"_s),
            qPrintable(refused.errors));
        QCOMPARE(
            RawDatabase(tool->databasePath())
                .run(u"SELECT DISTINCT authenticationId FROM FolderConfiguration"_s),
            QStringList{u"1"_s});
    }

    void danglingReferencesOfBeforeDoNotHinder()
    {
        fill();
        execute(u"UPDATE FolderConfiguration SET authenticationId = 99"_s);
        tool->writeFile(u"all.json"_s, exported());
        execute(u"UPDATE FolderConfiguration SET name = 'else'"_s);

        const auto taken = tool->run({u"import"_s, u"all.json"_s, u"--yes"_s});

        QVERIFY2(taken.exitCode == 0, qPrintable(taken.errors));
    }

    void malformedTextIsRefusedWithItsLine_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("exitCode");
        const auto add = [](const char* name, const char* before, const char* after, int line,
                            const QString& message, int exitCode = 2) {
            QTest::newRow(name) << QByteArray(before) << QByteArray(after) << line << message
                                << exitCode;
        };
        add("other format", "velmio-configuration-export", "else", 2, u"not an export"_s);
        add("newer format", "\"formatVersion\": 2", "\"formatVersion\": 3", 3, u"version 3"_s, 6);
        add("format of no version", "\"formatVersion\": 2", "\"formatVersion\": 0", 3,
            u"no version 0"_s);
        add("newer schema", "\"schemaVersion\": 4", "\"schemaVersion\": 5", 4, u"version 5"_s, 6);
        add("unknown table", "\"Schedules\"", "\"Plans\"", 7, u"unknown table \"Plans\""_s);
        add("unknown column", "\"startTime\"", "\"beginTime\"", 13, u"no column \"beginTime\""_s);
        add("missing column", "          \"startTime\": null,\n", "", 10,
            u"no column \"startTime\""_s);
        add("column twice", "\"startTime\"", "\"folderConfigurationId\"", 13, u"occurs twice"_s);
        add("no comma", "\"id\": 1,", "\"id\": 1", 12, u"expected ','"_s);
        add("number too large", "\"syncInterval\": 30", "\"syncInterval\": 9223372036854775808", 16,
            u"does not fit"_s);
        add("no number", "\"syncInterval\": 30", "\"syncInterval\": 030", 16, u"is not a number"_s);
        add("real that is too large", "\"syncInterval\": 30", "\"syncInterval\": 1e400", 16,
            u"too large"_s);
        add("no value", "\"syncInterval\": 30", "\"syncInterval\": true", 16,
            u"expected a value"_s);
        add("no base64", "\"syncInterval\": 30", "\"syncInterval\": {\"blob\": \"A!\"}", 16,
            u"not base64"_s);
        add("unknown kind", "\"syncInterval\": 30", "\"syncInterval\": {\"data\": \"AA==\"}", 16,
            u"unknown kind of value"_s);
        add("half a character", "\"startTime\": null", R"("startTime": "\ud800")", 13,
            u"half of a surrogate pair"_s);
        add("invalid UTF-8", "\"startTime\": null", "\"startTime\": \"\xff\"", 13, u"UTF-8"_s);
        add("control character", "\"startTime\": null", "\"startTime\": \"\x01\"", 13,
            u"\\u0001"_s);
        add("unknown escape", "\"startTime\": null", R"("startTime": "\x")", 13, u"escape"_s);
        add("text without an end", "null,\n          \"expireTime\"", "\"", 13,
            u"control character"_s);
        add("id that is none", "\"id\": 1,", "\"id\": \"1\",", 17, u"must be an integer"_s);
        add("id of no record", "\"id\": 1,", "\"id\": -4,", 10, u"from 1 to 2147483647"_s);
        add("id 0", "\"id\": 1,", "\"id\": 0,", 10, u"from 1 to 2147483647"_s);
        add("id too high", "\"id\": 1,", "\"id\": 3000000000,", 10, u"and is 3000000000"_s);
        add("highest number", "\"id\": 1,", "\"id\": 9223372036854775807,", 10,
            u"from 1 to 2147483647"_s);
        add("last id too high", "\"lastId\": 1,", "\"lastId\": 9223372036854775807,", 9,
            u"last id of the table Schedules must be from 0 to 2147483647"_s);
        add("negative last id", "\"lastId\": 1,", "\"lastId\": -1,", 9, u"from 0 to"_s);
        add("id twice", "        }\n      ]",
            "        },\n        {\n          \"id\": 1,\n"
            "          \"folderConfigurationId\": 0,\n"
            "          \"startTime\": null,\n"
            "          \"expireTime\": null,\n"
            "          \"syncScheduleType\": 0,\n"
            "          \"syncInterval\": 30\n        }\n      ]",
            25, u"sorted by id"_s);
        add("table twice", "\"ServerConfiguration\"", "\"Schedules\"", 20, u"sorted by name"_s);
        add("end in the middle", "\"syncScheduleType\": 0,", "", 15, u"the end"_s);
        add("more after the end", "  }\n}\n", "  }\n}\n[", 26, u"expected the end of the text"_s);
    }

    void malformedTextIsRefusedWithItsLine()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(int, line);
        QFETCH(QString, message);
        QFETCH(int, exitCode);
        QByteArray text =
            tool->run({u"export"_s, u"--tables"_s, u"Schedules,ServerConfiguration"_s})
                .output.toUtf8();
        const qsizetype place = text.indexOf(before);
        QVERIFY(place > 0);
        text.replace(place, before.size(), after);
        if (after.isEmpty() && message == u"the end"_s)
            text.truncate(place);
        tool->writeFile(u"all.json"_s, text);
        const QStringList rowsBefore = storedRows(otherPath());

        const auto refused = runOther({u"import"_s, u"all.json"_s, u"--yes"_s});

        QCOMPARE(refused.exitCode, exitCode);
        const QString start =
            u"error: \"%1\", line %2: "_s.arg(tool->path(u"all.json"_s), QString::number(line));
        QVERIFY2(refused.errors.startsWith(start), qPrintable(refused.errors));
        QVERIFY2(refused.errors.contains(message), qPrintable(refused.errors));
        QCOMPARE(storedRows(otherPath()), rowsBefore);
    }

    void wrongUseIsRefused()
    {
        QCOMPARE(tool->run({u"import"_s}).exitCode, 2);
        QCOMPARE(tool->run({u"import"_s, u"nowhere.json"_s}).exitCode, 3);
        QCOMPARE(tool->run({u"import"_s, u"."_s}).exitCode, 3);
        QCOMPARE(tool->run({u"import"_s, u"configuration.db"_s}).exitCode, 2);
        QCOMPARE(
            tool->runPlain({u"--database"_s, u"no.db"_s, u"import"_s, u"nowhere.json"_s}).exitCode,
            3);
    }

    void pipesAndDevicesAreRefusedAtOnce()
    {
        QCOMPARE(::mkfifo(QFile::encodeName(tool->path(u"pipe"_s)).constData(), 0600), 0);

        for (const QString& path : {u"pipe"_s, u"/dev/zero"_s}) {
            const auto imported = tool->run({u"import"_s, path, u"--yes"_s});
            const auto compared = tool->run({u"diff"_s, path, tool->databasePath()});

            QCOMPARE(imported.exitCode, 2);
            QVERIFY(imported.errors.contains(u"is not a regular file"_s));
            QCOMPARE(compared.exitCode, 2);
        }
    }

    void databaseIsNamedAsOne()
    {
        const auto imported = tool->run({u"import"_s, tool->databasePath(), u"--yes"_s});

        QCOMPARE(imported.exitCode, 2);
        QVERIFY(imported.errors.contains(u"is a database, not an export"_s));
    }

private:
    void run(const QStringList& arguments) const
    {
        const auto done = tool->run(arguments);
        QVERIFY2(done.exitCode == 0, qPrintable(done.errors));
    }
    void execute(const QString& sql) const { QVERIFY(tool->execute(sql)); }
    QString otherPath() const { return tool->path(u"other.db"_s); }
    VelmioctlRun runOther(const QStringList& arguments, const QByteArray& input = {}) const
    {
        return tool->runPlain(QStringList{u"--database"_s, otherPath()} + arguments, input);
    }
    // Roots at "Work" with the folder "sub", and at "Notes"; a file with an absolute link and a
    // relative one.
    void fillAsOnWindows()
    {
        execute(
            u"INSERT INTO FolderConfiguration (id, parentId, rootId, clientPath, authenticationId,"
            u" productConfigurationId) VALUES (1, 0, 1, 'C:\\Users\\kim\\Work', -1, -1),"
            u" (2, 1, 1, 'c:/users/kim/Work/sub', -1, -1), (3, 0, 3, 'C:/Users/kim/Notes', -1, -1)"_s);
        execute(u"INSERT INTO FileConfiguration (id, folderConfigurationId, rootFolderId,"
                u" productConfigurationId, parentFileId, clientPath, fileLinks) VALUES"
                u" (1, 2, 1, -1, -1, 'C:\\Users\\kim\\Work\\sub\\' || char(0xe4) || '.txt',"
                u" '<FileLinks FileDate=\"\">' || char(10) || ' <FileLink FileId=\"-1\" RefId=\"\""
                u" ServerFileId=\"\" Path=\"C:\\Users\\kim\\Notes\\n.txt\"/>' || char(10) || ' "
                u"<FileLink"
                u" FileId=\"-1\" RefId=\"\" ServerFileId=\"\" Path=\"b.txt\"/>' || char(10) ||"
                u" '</FileLinks>' || char(10))"_s);
    }

    QByteArray exported() const
    {
        const auto answer = tool->run({u"export"_s});
        return answer.exitCode == 0 ? answer.output.toUtf8() : QByteArray();
    }
    // Made once, because deriving a key from a passphrase takes its time.
    const QByteArray& sealedExport()
    {
        if (sealed.isEmpty()) {
            fill();
            sealed = exportedWithSecrets();
        }
        return sealed;
    }
    QByteArray exportedWithSecrets() const
    {
        const auto answer =
            tool->feed({u"export"_s, u"--with-secrets"_s, u"--passphrase-stdin"_s}, Phrase);
        return answer.exitCode == 0 ? answer.output.toUtf8() : QByteArray();
    }
    QStringList rows() const { return storedRows(tool->databasePath()); }
    QStringList backups(const QString& database) const
    {
        return QDir(database + u"-backups"_s).entryList({u"*.import.db"_s}, QDir::Files);
    }
    void addCredentials() const
    {
        execute(
            u"INSERT INTO ServerConfiguration VALUES (8, 'see https://k:hidden@h.example/x?a=b',"
            u" 'https://kim:hidden@dav.example.com/dav',"
            u" 'https://team.example.com?key=t0ken#hidden', '<!DOCTYPE NameValueXml>"
            u"<NameValueXml><Key><![CDATA[pr0perty]]></Key></NameValueXml>', 'vcdiff')"_s);
    }
    // A server, a sign-in with a password, a product, a root with a folder and a file, a base copy.
    void fill() const
    {
        RawDatabase(tool->databasePath())
            .run(u"INSERT INTO ServerConfiguration (id, alias, davUrl)"
                 u" VALUES (3, 'server', 'https://dav.example.com/dav');"
                 u"INSERT INTO ProductConfiguration (id, name, consumerSecret, serverId)"
                 u" VALUES (5, 'product', 'deep secret', 3), (50, 'second', 'other', 3);"
                 u"INSERT INTO FolderConfiguration (id, parentId, rootId, authenticationId,"
                 u" productConfigurationId, name) VALUES (6, 0, 6, 1, 5, 'root'),"
                 u" (7, 6, 6, 1, -1, 'folder');"
                 u"INSERT INTO FileConfiguration (id, folderConfigurationId, rootFolderId,"
                 u" parentFileId, productConfigurationId, name) VALUES (8, 7, 6, -1, 5, 'file');"
                 u"INSERT INTO BaseFileConfiguration (id, folderConfigurationId, rootFolderId,"
                 u" parentFileId, productConfigurationId) VALUES (9, 7, 6, 8, 0);"_s);
        QCOMPARE(
            tool->feed(
                    {u"signin"_s, u"add"_s, u"--server"_s, u"3"_s, u"--domain"_s, u"dom"_s,
                     u"--user"_s, u"kim"_s, u"--password-stdin"_s},
                    "well hidden\n")
                .exitCode,
            0);
    }

    std::unique_ptr<VelmioctlRunner> tool;
    QByteArray sealed;
};

QTEST_GUILESS_MAIN(TestVelmioctlImport)
#include "TestVelmioctlImport.moc"
