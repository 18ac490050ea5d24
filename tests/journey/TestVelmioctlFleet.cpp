// The commands for a fleet, over a server of the test's own.

#include "CommandNames.h"
#include "Disguises.h"
#include "JsonSchema.h"
#include "VelmioctlRunner.h"

#include <fleet/NeedsServer.h>
#include <fleet/ServerProxy.h>
#include <support/RawDatabase.h>
#include <velmioctl/store/Columns.h>

#include <QFile>
#include <QJsonDocument>
#include <QProcess>

using namespace Qt::StringLiterals;
using sync::test::PostgresServer;
using sync::test::RawDatabase;
using sync::test::ServerProxy;

namespace {

const QString SecretCanary = u"CnryPassword"_s;
const QString UrlCanary = u"CnryCredential"_s;
const QString PropertyCanary = u"CnryProperty"_s;
const QString NameCanary = u"CnryName"_s;

// What a column may contain at worst.
QString planted(const QString& column)
{
    if (column == u"nameValueProperties"_s)
        return u"<NameValueXml><A>%1</A></NameValueXml>"_s.arg(PropertyCanary);
    if (column == u"consumerSecret"_s || column == u"encryptedPassword"_s)
        return SecretCanary;
    return u"https://%1:%1@%2.example/%2/x?token=%1#%1"_s.arg(UrlCanary, NameCanary);
}

/// A machine with a store.
class Client
{
public:
    explicit Client(const QString& fleet)
    {
        tool.environment.insert(u"VELMIO_FLEET"_s, fleet);
        tool.makeFolder(u"Work/Plans"_s);
        tool.writeFile(u"Work/Plans/plan.txt"_s, "plan");
        tool.writeFile(u"Work/notes.txt"_s, "notes");
        run({u"init"_s});
        run(
            {u"server"_s, u"add"_s, u"--dav-url"_s, u"https://d.example"_s, u"--web-service-url"_s,
             u"https://w.example"_s});
        run({u"folder"_s, u"add"_s, u"Work"_s, u"--server-path"_s, u"/Work"_s});
        run({u"scan"_s});
        for (const QString& table : {u"FileConfiguration"_s, u"FolderConfiguration"_s}) {
            if (!tool.execute(u"UPDATE %1 SET syncStatus = 1"_s.arg(table)))
                qFatal("The status cannot be changed");
        }
        storeId = tool.json({u"stats"_s}).object()[u"storeId"_s].toString();
    }

    QString run(const QStringList& arguments) const
    {
        const auto done = tool.run(arguments);
        if (done.exitCode != 0)
            qFatal("%s: %s", qPrintable(arguments.join(u' ')), qPrintable(done.errors));
        return done.output;
    }

    QJsonObject push(const QStringList& options = {}) const
    {
        return tool.json(QStringList{u"fleet"_s, u"push"_s} + options).object();
    }

    VelmioctlRunner tool;
    QString storeId;
};

} // namespace

class TestVelmioctlFleet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { server = PostgresServer::shared(); }

    void init()
    {
        server->run(u"SET client_min_messages = error; DROP SCHEMA IF EXISTS velmio CASCADE"_s);
        fleet = server->connection();
        admin.environment.insert(u"VELMIO_FLEET"_s, fleet);
        const auto made = admin.runPlain({u"fleet"_s, u"init"_s});
        QVERIFY2(made.exitCode == 0, qPrintable(made.errors));
    }

    void withoutAFleetTheErrorSaysHowToMakeOne()
    {
        server->run(u"SET client_min_messages = error; DROP SCHEMA velmio CASCADE"_s);

        const auto run = admin.runPlain({u"fleet"_s, u"list"_s});

        QCOMPARE(run.exitCode, 3);
        QVERIFY2(run.errors.contains(u"Run 'velmioctl fleet init'"_s), qPrintable(run.errors));
    }

    void firstPushSendsEverythingAndTheNextOneNothing()
    {
        const Client client(fleet);

        const QJsonObject first = client.push();
        const QJsonObject second = client.push();

        QCOMPARE(first[u"first"_s], true);
        QCOMPARE(first[u"sent"_s], 6); // a server, two folders, two files, the default schedule
        QCOMPARE(second[u"first"_s], false);
        QCOMPARE(second[u"sent"_s], 0);
        QCOMPARE(second[u"same"_s], 6);
        QCOMPARE(count(u"FileConfiguration"_s), 2);
        QCOMPARE(
            value(u"SELECT clientPath FROM velmio.FileConfiguration WHERE name = 'notes.txt'"_s),
            client.tool.path(u"Work/notes.txt"_s));
        QCOMPARE(value(u"SELECT FileConfiguration FROM velmio.Counters"_s), u"2"_s);
    }

    // At each message to the server, those of COPY among them.
    void aPushThatIsCutArrivesWholeOrNotAtAll()
    {
        const Client client(fleet);
        QVERIFY(client.tool.execute(
            u"INSERT INTO FileConfiguration (id, name, syncStatus) WITH RECURSIVE"
            u" ids(id) AS (SELECT 100 UNION ALL SELECT id + 1 FROM ids WHERE id < 899)"
            u" SELECT id, hex(randomblob(64)), 1 FROM ids"_s));
        for (int message = 1;; ++message) {
            ServerProxy proxy(*server);
            proxy.cutAt(message, ServerProxy::Cut::BeforeServer);

            const auto run =
                client.tool.run({u"fleet"_s, u"push"_s, u"--to"_s, proxy.connection()});

            if (proxy.roundTrips() < message) {
                QCOMPARE(run.exitCode, 0);
                QCOMPARE(count(u"FileConfiguration"_s), 802);
                QVERIFY2(message > 40, QByteArray::number(message).constData());
                return;
            }
            QVERIFY2(run.exitCode != 0, QByteArray::number(message).constData());
            QCOMPARE(count(u"FileConfiguration"_s), 0);
        }
    }

    void laterPushSendsOnlyWhatDiffers()
    {
        const Client client(fleet);
        // Rows in several blocks.
        QVERIFY(client.tool.execute(
            u"INSERT INTO FileConfiguration (id, name, clientPath, syncStatus) WITH RECURSIVE"
            u" ids(id) AS (SELECT 100 UNION ALL SELECT id + 1 FROM ids WHERE id < 999)"
            u" SELECT id, 'f' || id, '/f' || id, 1 FROM ids"_s));
        client.push();
        for (const QString& change :
             {u"UPDATE FileConfiguration SET name = 'changed' WHERE id = 300"_s,
              u"DELETE FROM FileConfiguration WHERE id IN (301, 302)"_s,
              // A whole block.
              u"DELETE FROM FileConfiguration WHERE id BETWEEN 512 AND 639"_s,
              u"INSERT INTO FileConfiguration (id, name) VALUES (1000, 'new')"_s})
            QVERIFY(client.tool.execute(change));

        const QJsonObject pushed = client.push();

        QCOMPARE(pushed[u"sent"_s], 2);
        QCOMPARE(pushed[u"removed"_s], 130);
        QCOMPARE(
            value(u"SELECT string_agg(id || name, ',' ORDER BY id) FROM velmio.FileConfiguration"
                  u" WHERE id BETWEEN 299 AND 303 OR id > 998"_s),
            u"299f299,300changed,303f303,999f999,1000new"_s);
        QCOMPARE(count(u"FileConfiguration"_s), 2 + 900 - 130 + 1);
        QCOMPARE(client.push()[u"sent"_s], 0);
    }

    void pushPutsRightWhatAnotherProgramHasChanged()
    {
        const Client client(fleet);
        client.push();
        // As a manager over the store does.
        server->run(u"UPDATE velmio.Counters SET changes = changes + 1"_s);
        server->run(u"UPDATE velmio.FileConfiguration SET name = 'other'"_s);

        const QJsonObject pushed = client.push();

        QCOMPARE(pushed[u"sent"_s], 6);
        QCOMPARE(count(u"FileConfiguration WHERE name = 'other'"_s), 0);
        QCOMPARE(count(u"FileConfiguration"_s), 2);
    }

    void interruptedPushChangesNothingAndTheNextOneGoesOn()
    {
        const Client client(fleet);
        client.push();
        QVERIFY(client.tool.execute(u"UPDATE FileConfiguration SET name = 'new' WHERE id = 1"_s));
        // The last that a push writes.
        server->run(u"ALTER TABLE velmio.History ADD CONSTRAINT broken CHECK (false) NOT VALID"_s);

        const auto failed = client.tool.run({u"fleet"_s, u"push"_s});

        QCOMPARE(failed.exitCode, 8);
        QCOMPARE(count(u"FileConfiguration WHERE name = 'new'"_s), 0);
        QCOMPARE(value(u"SELECT pushes FROM velmio.Pushes"_s), u"1"_s);
        server->run(u"ALTER TABLE velmio.History DROP CONSTRAINT broken"_s);
        QCOMPARE(client.push()[u"sent"_s], 1);
        QCOMPARE(count(u"FileConfiguration WHERE name = 'new'"_s), 1);
    }

    void rowsThatPostgresCannotStoreAreNamedAndDoNotStopThePush()
    {
        const Client client(fleet);
        QVERIFY(client.tool.execute(
            u"INSERT INTO FileConfiguration (id, name, checkSum, syncStatus) VALUES"
            u" (-5, 'no id of a client', NULL, 1), (50, 'a' || char(0) || 'b',"
            u" CAST(x'ff' AS TEXT), 'text')"_s));

        const auto run = client.tool.json({u"fleet"_s, u"push"_s});

        QCOMPARE(run.object()[u"skipped"_s], 1);
        QCOMPARE(run.object()[u"changedValues"_s], 3);
        QVERIFY2(run.errors.contains(u"3 values cannot be stored"_s), qPrintable(run.errors));
        QCOMPARE(
            value(u"SELECT name || checkSum || coalesce(syncStatus, -1)"
                  u" FROM velmio.FileConfiguration WHERE id = 50"_s),
            u"a\uFFFDb\uFFFD-1"_s);
    }

    void secretsNeverLeave_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("canaries");
        const QStringList secrets{SecretCanary, UrlCanary, PropertyCanary};
        QTest::newRow("plain") << QStringList() << secrets;
        QTest::newRow("redacted") << QStringList{u"--redact"_s, u"--name"_s, NameCanary}
                                  << secrets + QStringList{NameCanary};
    }

    void secretsNeverLeave()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, canaries);
        const Client client(fleet);
        plant(client.tool);

        const auto run = client.tool.run(QStringList{u"fleet"_s, u"push"_s} + options);

        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        const QByteArray dump = dumped() + run.output.toUtf8() + run.errors.toUtf8();
        QVERIFY(dump.contains("COPY velmio.fileconfiguration"));
        QCOMPARE(count(u"ServerConfiguration WHERE id = 71"_s), 1);
        for (const QString& canary : std::as_const(canaries)) {
            for (const QByteArray& disguise : disguises(canary.toUtf8()))
                QVERIFY2(!dump.contains(disguise), qPrintable(canary));
        }
        // So the search would find one.
        if (options.isEmpty())
            QVERIFY(dump.contains(NameCanary.toUtf8()));
    }

    void tokensStayTheSame()
    {
        const Client client(fleet);

        client.push({u"--redact"_s});
        const QJsonObject second = client.push({u"--redact"_s});

        QCOMPARE(second[u"sent"_s], 0);
        QCOMPARE(second[u"redacted"_s], true);
        // The folders above are the same for the files in them.
        QCOMPARE(
            value(u"SELECT count(*) FROM velmio.FileConfiguration AS file"
                  u" JOIN velmio.FolderConfiguration AS folder ON folder.id = folderConfigurationId"
                  u" WHERE file.clientPath LIKE folder.clientPath || '/t-%'"_s),
            u"2"_s);
        const QJsonObject plain = client.push();
        QCOMPARE(plain[u"sent"_s], 5); // all but the schedule
    }

    void passwordInTheConnectionIsRefusedAndNotRepeated()
    {
        for (const QString& place :
             {u"postgresql://kim:CnryPassword@host/fleet"_s,
              u"postgresql://kim@host/fleet?password=CnryPassword"_s,
              u"host=h password=CnryPassword"_s, u"postgresql://kim:CnryPassword@[host/fleet"_s}) {
            const auto run = admin.runPlain({u"fleet"_s, u"list"_s, u"--to"_s, place});

            QCOMPARE(run.exitCode, 2);
            QVERIFY(!(run.output + run.errors).contains(u"CnryPassword"_s));
        }
    }

    void clientPushesAndSeesItsOwnStoreAlone()
    {
        const Client other(fleet);
        other.push();
        Client client(fleet);
        server->run(u"DROP ROLE IF EXISTS \"%1\""_s.arg(client.storeId));
        server->run(u"CREATE ROLE \"%1\" LOGIN IN ROLE velmio_client"_s.arg(client.storeId));
        const QString own = server->connection(client.storeId);
        client.tool.environment.insert(u"VELMIO_FLEET"_s, own);

        QCOMPARE(client.push()[u"sent"_s], 6);
        QVERIFY(client.tool.execute(u"UPDATE FileConfiguration SET name = 'x' WHERE id = 1"_s));
        QCOMPARE(client.push()[u"sent"_s], 1);
        const QJsonArray seen = client.tool.json({u"fleet"_s, u"list"_s}).array();
        const auto foreign = other.tool.run({u"fleet"_s, u"push"_s, u"--to"_s, own});
        const auto show = client.tool.run({u"fleet"_s, u"show"_s, other.storeId});
        const auto forget = client.tool.run({u"fleet"_s, u"forget"_s, other.storeId, u"--yes"_s});

        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].toObject()[u"storeId"_s].toString(), client.storeId);
        QVERIFY2(foreign.errors.contains(u"whose id is its name"_s), qPrintable(foreign.errors));
        QCOMPARE(show.exitCode, 3);
        QCOMPARE(forget.exitCode, 3);
        QCOMPARE(count(u"FileConfiguration"_s), 4);
    }

    void reportReadsAndChangesNothing()
    {
        const Client client(fleet);
        client.push();
        server->run(u"DO $$BEGIN CREATE ROLE reader LOGIN IN ROLE velmio_report;"
                    u" EXCEPTION WHEN duplicate_object THEN NULL; END$$"_s);
        const QString reader = server->connection(u"reader"_s);
        const auto as = [&](QStringList words) {
            return client.tool.run(
                QStringList{u"fleet"_s} + words + QStringList{u"--to"_s, reader});
        };

        QVERIFY(as({u"list"_s}).output.contains(client.storeId));
        QCOMPARE(as({u"report"_s}).exitCode, 0);
        QCOMPARE(as({u"show"_s, client.storeId}).exitCode, 0);
        QCOMPARE(as({u"push"_s}).exitCode, 8);
        QCOMPARE(as({u"forget"_s, client.storeId, u"--yes"_s}).exitCode, 8);
        QVERIFY(admin.runPlain({u"fleet"_s, u"list"_s}).output.contains(client.storeId));
    }

    void servicePushesAnyStore()
    {
        server->run(u"DO $$BEGIN CREATE ROLE pusher LOGIN IN ROLE velmio_service;"
                    u" EXCEPTION WHEN duplicate_object THEN NULL; END$$"_s);
        const QString pusher = server->connection(u"pusher"_s);
        const Client first(pusher);
        const Client second(pusher);

        QCOMPARE(first.push()[u"sent"_s], 6);
        QCOMPARE(second.push()[u"sent"_s], 6);

        QCOMPARE(admin.json({u"fleet"_s, u"list"_s}).array().size(), 2);
    }

    void reportFindsWhatNeedsAttention()
    {
        const Client sound(fleet);
        const Client behind(fleet);
        const Client silent(fleet);
        for (const Client* const client : {&sound, &behind, &silent})
            client->push();
        QVERIFY(behind.tool.execute(u"UPDATE FileConfiguration SET syncStatus = 2 WHERE id = 1"_s));
        QFile::remove(behind.tool.path(u"Work/notes.txt"_s));
        behind.push();
        behind.push();
        server->run(
            u"UPDATE velmio.Pushes SET lastPush = now() - interval '8 days' WHERE store = '%1'"_s
                .arg(silent.storeId));
        server->run(u"UPDATE velmio.History SET day = day - 10, bytes = 1 WHERE store = '%1'"_s.arg(
            sound.storeId));
        sound.push();

        const QJsonObject report = admin.json({u"fleet"_s, u"report"_s}).object();

        QCOMPARE(report[u"total"_s].toObject()[u"stores"_s], 3);
        QCOMPARE(storesIn(report, u"outOfSync"_s), QStringList{behind.storeId});
        QCOMPARE(storesIn(report, u"stale"_s), QStringList{silent.storeId});
        QCOMPARE(storesIn(report, u"growing"_s), QStringList{sound.storeId});
        QCOMPARE(report[u"growing"_s].toArray()[0].toObject()[u"newBytes"_s], 9 - 1); // plan, notes
        QCOMPARE(report[u"biggest"_s].toArray().size(), 3);
        QCOMPARE(report[u"servers"_s].toArray()[0].toObject()[u"stores"_s], 3);
        QVERIFY(QJsonDocument(report).toJson().contains("file.gone"));
        const QString metrics = admin.runPlain({u"fleet"_s, u"report"_s, u"--prometheus"_s}).output;
        for (const QString& line :
             {u"\nvelmio_fleet_out_of_sync_stores 1\n"_s, u"\nvelmio_fleet_stale_stores 1\n"_s,
              u"\nvelmio_fleet_finding_stores{check=\"file.gone\",severity=\"warning\"} 1\n"_s})
            QVERIFY2(metrics.contains(line), qPrintable(metrics));
    }

    void outOfSyncIsCountedFromItsFirstPush()
    {
        const Client client(fleet);
        const QString since =
            u"SELECT coalesce(CAST(outOfSyncSince = firstPush AS TEXT), 'never') FROM velmio.Pushes"_s;
        const auto pushWithStatus = [&](const QString& status) {
            client.tool.execute(u"UPDATE FileConfiguration SET syncStatus = "_s + status);
            client.push();
        };

        pushWithStatus(u"2"_s);
        pushWithStatus(u"2"_s);
        QCOMPARE(value(since), u"true"_s);
        pushWithStatus(u"1"_s);
        QCOMPARE(value(since), u"never"_s);
        pushWithStatus(u"2"_s);
        QCOMPARE(value(since), u"false"_s);
    }

    void forgottenStoreLeavesNothing()
    {
        const Client kept(fleet);
        const Client client(fleet);
        kept.push();
        client.push();

        const auto run = admin.runPlain({u"fleet"_s, u"forget"_s, client.storeId, u"--yes"_s});

        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        const QByteArray dump = dumped();
        QVERIFY(!dump.contains(client.storeId.toUtf8()));
        QVERIFY(dump.contains(kept.storeId.toUtf8()));
        QCOMPARE(client.push()[u"first"_s], true);
    }

    void answersFollowTheSchema_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("arguments");
        const auto row = [](const QString& command, const QStringList& arguments = {}) {
            QTest::newRow(qPrintable(command)) << command << arguments;
        };
        row(u"fleet init"_s);
        row(u"fleet push"_s);
        row(u"fleet list"_s);
        row(u"fleet show"_s, {u"STORE"_s});
        row(u"fleet report"_s);
        row(u"fleet forget"_s, {u"STORE"_s, u"--yes"_s});
    }

    void answersFollowTheSchema()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, arguments);
        const Client& client = unchanged();
        client.push();
        arguments.replaceInStrings(u"STORE"_s, client.storeId);

        const auto run = client.tool.json(command.split(u' ') + arguments);

        answered += command;
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        const QJsonDocument answer = QJsonDocument::fromJson(run.output.toUtf8());
        const QJsonValue answerValue =
            answer.isArray() ? QJsonValue(answer.array()) : QJsonValue(answer.object());
        const QStringList violations = schema.violations(command, answerValue);
        QVERIFY2(violations.isEmpty(), qPrintable(violations.join(u'\n')));
    }

    void everyCommandHasAnswered() { QCOMPARE(answered, commandNames(CommandsFor::Fleet)); }

    void readOnlyIsKept()
    {
        const Client client(fleet);
        client.push();

        for (const QStringList& command :
             {QStringList{u"init"_s}, QStringList{u"push"_s},
              QStringList{u"forget"_s, client.storeId, u"--yes"_s}}) {
            const auto run = client.tool.run(QStringList{u"--read-only"_s, u"fleet"_s} + command);
            QCOMPARE(run.exitCode, 2);
        }
        QCOMPARE(value(u"SELECT pushes FROM velmio.Pushes"_s), u"1"_s);
    }

    void readingAStoreShowsWhatItsFileShows_data()
    {
        QTest::addColumn<QStringList>("command");
        for (const QString& line :
             {u"server list"_s,
              u"server show 1"_s,
              u"signin list"_s,
              u"product list"_s,
              u"folder list --all"_s,
              u"folder tree"_s,
              u"folder show 1"_s,
              u"folder check-server /Work --signin 1"_s,
              u"file list"_s,
              u"file list --order size-desc --limit 1"_s,
              u"file list --path */Pl[a-o]ns/pla?.txt"_s,
              u"file list --status syncing --larger-than 4"_s,
              u"file list 1"_s,
              u"file show 1"_s,
              u"file links 1"_s,
              u"file generated 1"_s,
              u"schedule list"_s,
              u"schedule show"_s,
              u"export"_s,
              u"export --tables FileConfiguration,Schedules"_s})
            QTest::newRow(qPrintable(line)) << line.split(u' ');
    }

    void readingAStoreShowsWhatItsFileShows()
    {
        QFETCH(QStringList, command);
        const Client& client = unchanged();
        client.push();

        const auto file = client.tool.json(command);
        const auto store = overFleet(client, QStringList{u"--json"_s} + command);

        QVERIFY2(store.exitCode == file.exitCode, qPrintable(store.errors));
        QVERIFY(!file.output.isEmpty());
        QCOMPARE(store.output, file.output);
    }

    void statusAndStatsOfAStoreNeedNoDisk()
    {
        const Client client(fleet);
        QVERIFY(client.tool.execute(u"UPDATE FileConfiguration SET syncStatus = 2 WHERE id = 1"_s));
        client.push();

        const auto status = overFleet(client, {u"--json"_s, u"status"_s});
        const auto stats = overFleet(client, {u"--json"_s, u"stats"_s});

        QCOMPARE(schema.violations(u"status"_s, status.object()), QStringList());
        QCOMPARE(schema.violations(u"stats"_s, stats.object()), QStringList());
        const QJsonObject root = status.object()[u"roots"_s].toArray()[0].toObject();
        QCOMPARE(root[u"files"_s], 2);
        QCOMPARE(root[u"outOfSync"_s], 1);
        QCOMPARE(stats.object()[u"storeId"_s].toString(), client.storeId);
        QCOMPARE(stats.object()[u"roots"_s].toArray()[0].toObject()[u"bytes"_s], 9);
        QCOMPARE(overFleet(client, {u"status"_s}).exitCode, 0);
        QCOMPARE(overFleet(client, {u"stats"_s, u"--prometheus"_s}).exitCode, 0);
    }

    void storesAreComparedWithEachOtherAndWithFiles()
    {
        const Client client(fleet);
        const Client other(fleet);
        QVERIFY(client.tool.execute(
            u"UPDATE ServerConfiguration SET nameValueProperties = '%1', davUrl = '%2'"_s.arg(
                planted(u"nameValueProperties"_s), planted(u"davUrl"_s))));
        client.push();
        other.push();
        const auto diff = [&](const QString& a, const QString& b) {
            return client.tool.runPlain({u"--database"_s, uri(), u"diff"_s, a, b});
        };

        const auto same = diff(client.storeId, client.tool.databasePath());
        QVERIFY2(same.exitCode == 0, qPrintable(same.output + same.errors));
        QCOMPARE(diff(client.storeId, other.storeId).exitCode, 1);
        QVERIFY(client.tool.execute(u"UPDATE FileConfiguration SET name = 'new' WHERE id = 1"_s));
        const auto changed = diff(client.storeId, client.tool.databasePath());
        QCOMPARE(changed.exitCode, 1);
        QVERIFY2(changed.output.contains(u"\"new\""_s), qPrintable(changed.output));
        QCOMPARE(diff(client.storeId, u"unknown"_s).exitCode, 3);
    }

    void everyRoleReadsItsStores()
    {
        const Client client(fleet);
        const Client other(fleet);
        client.push();
        other.push();
        server->run(u"DROP ROLE IF EXISTS \"%1\""_s.arg(client.storeId));
        server->run(u"CREATE ROLE \"%1\" LOGIN IN ROLE velmio_client"_s.arg(client.storeId));
        server->run(u"DO $$BEGIN CREATE ROLE reader LOGIN IN ROLE velmio_report;"
                    u" EXCEPTION WHEN duplicate_object THEN NULL; END$$"_s);
        const QString expected = client.tool.run({u"folder"_s, u"tree"_s}).output;
        const auto tree = [&](const QString& login, const QString& store) {
            return admin.runPlain(
                {u"--database"_s, uri(login), u"--store"_s, store, u"folder"_s, u"tree"_s});
        };

        QCOMPARE(tree(u"reader"_s, client.storeId).output, expected);
        QCOMPARE(tree(client.storeId, client.storeId).output, expected);
        QCOMPARE(tree(client.storeId, other.storeId).exitCode, 3);
    }

    void storesAreOnlyRead_data()
    {
        QTest::addColumn<QStringList>("command");
        for (const QString& line :
             {u"init"_s, u"server set 1 --alias x"_s, u"server remove 1 --yes"_s, u"scan"_s,
              u"doctor"_s, u"query x"_s, u"explain Work"_s, u"watch --count 0"_s, u"backup"_s,
              u"bundle --dry-run"_s, u"fleet push"_s,
              u"export --with-secrets --passphrase-stdin"_s})
            QTest::newRow(qPrintable(line)) << line.split(u' ');
    }

    void storesAreOnlyRead()
    {
        QFETCH(QStringList, command);
        const Client& client = unchanged();
        client.push();

        const auto run = overFleet(client, command);

        QVERIFY2(run.exitCode == 2, qPrintable(run.errors));
        QCOMPARE(value(u"SELECT changes FROM velmio.Counters"_s), u"1"_s);
    }

    void dashboardReadsTheViewsAsAReport()
    {
        const Client client(fleet);
        client.push();
        QFile file(QStringLiteral(VELMIO_SOURCE_DIRECTORY "/docs/fleet-dashboard.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonArray panels =
            QJsonDocument::fromJson(file.readAll()).object()[u"panels"_s].toArray();
        QVERIFY(panels.size() > 10);

        for (const QJsonValue& panel : panels) {
            QString sql = panel[u"targets"_s][0][u"rawSql"_s].toString();
            sql.replace(u"$stale_days"_s, u"7"_s).replace(u"$__timeFilter(day)"_s, u"true"_s);
            // Ends the test if it fails.
            server->run(u"SET ROLE velmio_report; "_s + sql);
        }
    }

    void storeThatIsNotThereIsNotMade()
    {
        const auto unknown = admin.runPlain(
            {u"--database"_s, uri(), u"--store"_s, u"unknown"_s, u"folder"_s, u"tree"_s});
        const auto none = admin.runPlain({u"--database"_s, uri(), u"folder"_s, u"tree"_s});

        QCOMPARE(unknown.exitCode, 3);
        QCOMPARE(none.exitCode, 2);
        QVERIFY2(none.errors.contains(u"--store"_s), qPrintable(none.errors));
        QCOMPARE(count(u"Stores"_s), 0);
    }

    void pushChangesNothingOfTheStore()
    {
        const Client client(fleet);
        const QByteArray before = client.tool.databaseBytes();

        client.push();

        QCOMPARE(client.tool.databaseBytes(), before);
    }

private:
    // A machine for tests that change nothing of it, because it takes long to set up.
    const Client& unchanged()
    {
        if (!sample)
            sample = std::make_unique<Client>(fleet);
        return *sample;
    }

    QString value(const QString& sql) const { return server->run(sql); }
    int count(const QString& what) const
    {
        return value(u"SELECT count(*) FROM velmio."_s + what).toInt();
    }

    static QStringList storesIn(const QJsonObject& report, const QString& section)
    {
        QStringList stores;
        for (const QJsonValue& store : report[section].toArray())
            stores += store[u"storeId"_s].toString();
        return stores;
    }

    QString uri(const QString& login = u"postgres"_s) const
    {
        return u"postgresql://%1@/postgres?host=%2"_s.arg(login, server->socketFolder());
    }

    VelmioctlRun overFleet(const Client& client, const QStringList& arguments) const
    {
        return client.tool.runPlain(
            QStringList{u"--database"_s, uri(), u"--store"_s, client.storeId} + arguments,
            "a long phrase\n");
    }

    // Everything that the server has stored.
    QByteArray dumped() const
    {
        QProcess dump;
        dump.start(u"pg_dump"_s, {u"--dbname"_s, fleet});
        dump.waitForFinished();
        return dump.readAllStandardOutput();
    }

    static void plant(const VelmioctlRunner& tool)
    {
        RawDatabase database(tool.databasePath());
        for (const velmioctl::TableShape& shape : velmioctl::tableShapes()) {
            const QString table = QString::fromLatin1(shape.name);
            QStringList values{u"71"_s};
            for (size_t at = 1; at < shape.columns.size(); ++at)
                values += u"'%1'"_s.arg(planted(QString::fromLatin1(shape.columns[at].name)));
            database.run(u"INSERT INTO %1 VALUES (%2)"_s.arg(table, values.join(u", "_s)));
        }
    }

    PostgresServer* server = nullptr;
    QString fleet;
    VelmioctlRunner admin;
    std::unique_ptr<Client> sample;
    const JsonSchema schema{QStringLiteral(VELMIO_SOURCE_DIRECTORY "/docs/velmioctl.schema.json")};
    QSet<QString> answered;
};

int main(int argc, char** argv)
{
    return sync::test::runWithServer<TestVelmioctlFleet>(argc, argv);
}
#include "TestVelmioctlFleet.moc"
