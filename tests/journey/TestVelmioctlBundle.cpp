#include "Disguises.h"
#include "PseudoTerminal.h"
#include "VelmioctlRunner.h"

#include <support/RawDatabase.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;
using sync::test::RawDatabase;

class TestVelmioctlBundle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        tool = std::make_unique<VelmioctlRunner>();
        tool->makeFolder(u"Work/Plans"_s);
        tool->writeFile(u"Work/Plans/draft"_s, "f");
        run({u"init"_s});
        run({u"folder"_s, u"add"_s, u"Work"_s, u"--server-path"_s, u"/Team/Work"_s});
        run({u"scan"_s});
    }

    void cleanup() { tool.reset(); }

    void showsWhatItHoldsAndWritesItWithoutAQuestion()
    {
        const VelmioctlRun made = tool->run({u"bundle"_s, u"b.tar.gz"_s});

        QCOMPARE(made.exitCode, 0);
        QVERIFY(made.output.contains(u"settings.json"_s));
        QVERIFY(made.output.contains(u"Names and paths are replaced by tokens."_s));
        QVERIFY(files().contains(u"b.tar.gz"_s));
    }

    void placeThatCannotBeWrittenToIsNamed()
    {
        const VelmioctlRun made = tool->run({u"bundle"_s, u"missing/b.tar.gz"_s});

        QCOMPARE(made.exitCode, 8);
        QVERIFY(made.output.isEmpty());
        QVERIFY2(made.errors.contains(u"No such file or directory"_s), qPrintable(made.errors));
    }

    void dryRunWritesNothing()
    {
        const QStringList before = files();

        const auto answer = tool->json({u"bundle"_s, u"--dry-run"_s});

        QCOMPARE(answer.exitCode, 0);
        QCOMPARE(answer.object()[u"written"_s].toBool(true), false);
        QCOMPARE(answer.object()[u"files"_s].toArray().size(), 6);
        QCOMPARE(files(), before);
    }

    void fileIsNewAndForItsUserAlone()
    {
        run({u"bundle"_s, u"b.tar.gz"_s});

        QCOMPARE(
            QFile::permissions(tool->path(u"b.tar.gz"_s)) &
                (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFile::Permissions());
        QCOMPARE(tool->run({u"bundle"_s, u"b.tar.gz"_s}).exitCode, 2);
        run({u"bundle"_s});
        QCOMPARE(QDir(tool->path(u"."_s)).entryList({u"velmio-bundle-*.tar.gz"_s}).size(), 1);
    }

    void holdsSettingsCountsFindingsAndVersions()
    {
        run({u"backup"_s});
        QVERIFY(
            tool->execute(u"UPDATE FolderConfiguration SET authenticationId = 9 WHERE id = 2"_s));

        run({u"bundle"_s, u"b.tar.gz"_s});

        QVERIFY(!object(u"b.tar.gz"_s, u"versions.json"_s)[u"sqlite"_s].toString().isEmpty());
        const QJsonObject database = object(u"b.tar.gz"_s, u"database.json"_s);
        QCOMPARE(database[u"schemaVersion"_s].toInt(), 4);
        QCOMPARE(database[u"backups"_s].toArray().size(), 1);
        QCOMPARE(database[u"tables"_s][u"FolderConfiguration"_s][u"rows"_s].toInt(), 2);
        QCOMPARE(
            database[u"tables"_s][u"FileConfiguration"_s][u"syncStatus"_s].toObject(),
            (QJsonObject{{u"2"_s, 1}}));
        const QJsonObject settings = object(u"b.tar.gz"_s, u"settings.json"_s);
        QCOMPARE(settings[u"FolderConfiguration"_s][1][u"authenticationId"_s].toInt(), 9);
        QVERIFY(!settings.contains(u"FileConfiguration"_s));
        const QJsonArray findings =
            object(u"b.tar.gz"_s, u"findings.json"_s)[u"findings"_s].toArray();
        const auto found = std::find_if(findings.begin(), findings.end(), [](const auto& finding) {
            return finding[u"check"_s] == u"folder.signin-missing"_s;
        });
        QVERIFY(found != findings.end());
        QCOMPARE((*found)[u"rows"_s][0][u"detail"_s].toString(), u"authenticationId 9"_s);
        QCOMPARE(
            object(u"b.tar.gz"_s, u"errors.json"_s)[u"whileMakingThis"_s].toArray(), QJsonArray());
    }

    void samePathHasTheSameToken()
    {
        QVERIFY(
            tool->execute(u"UPDATE FolderConfiguration SET authenticationId = 9 WHERE id = 2"_s));

        run({u"bundle"_s, u"b.tar.gz"_s});

        const QJsonArray folders =
            object(u"b.tar.gz"_s, u"settings.json"_s)[u"FolderConfiguration"_s].toArray();
        const QString root = folders[0][u"clientPath"_s].toString();
        const QString inside = folders[1][u"clientPath"_s].toString();
        QVERIFY(inside.startsWith(root + u"/t-"_s));
        QCOMPARE(inside.section(u'/', -1), folders[1][u"name"_s].toString());
        QCOMPARE(
            folders[1][u"serverPath"_s].toString().section(u'/', -1), inside.section(u'/', -1));
        const QJsonArray findings =
            object(u"b.tar.gz"_s, u"findings.json"_s)[u"findings"_s].toArray();
        QVERIFY(QString::fromUtf8(QJsonDocument(findings).toJson()).contains(inside));
    }

    void otherBundleHasOtherTokens()
    {
        run({u"bundle"_s, u"a.tar.gz"_s});
        run({u"bundle"_s, u"b.tar.gz"_s});

        const auto nameIn = [this](const QString& bundle) {
            return object(bundle, u"settings.json"_s)[u"FolderConfiguration"_s][0][u"name"_s]
                .toString();
        };
        QVERIFY(nameIn(u"a.tar.gz"_s).startsWith(u"t-"_s));
        QVERIFY(nameIn(u"a.tar.gz"_s) != nameIn(u"b.tar.gz"_s));
    }

    void noCanaryIsFound_data()
    {
        QTest::addColumn<bool>("keepPaths");
        QTest::newRow("tokens") << false;
        QTest::newRow("kept paths") << true;
    }

    void noCanaryIsFound()
    {
        QFETCH(bool, keepPaths);
        tool->environment.insert(u"CNRY_VARIABLE"_s, u"CnryEnvironment"_s);
        run(
            {u"server"_s, u"add"_s, u"--dav-url"_s, u"https://d.example"_s, u"--web-service-url"_s,
             u"https://w.example"_s});
        QCOMPARE(
            tool->feed(
                    {u"signin"_s, u"add"_s, u"--server"_s, u"1"_s, u"--domain"_s, u"CnryDomain"_s,
                     u"--user"_s, u"CnryKim"_s, u"--password-stdin"_s},
                    "CnryPassword\n")
                .exitCode,
            0);
        QStringList canaries = plantCanaries();
        canaries +=
            {u"CnryEnvironment"_s, u"CNRY_VARIABLE"_s, u"CnryPassword"_s, u"CnryDomain"_s,
             u"CnryKim"_s};
        RawDatabase database(tool->databasePath());
        const QByteArray sealed = QByteArray::fromHex(
            database.value(u"SELECT hex(encryptedPassword) FROM AuthenticationConfiguration"_s)
                .toLatin1());
        QFile keyFile(tool->keyPath());
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        const QByteArray keys = keyFile.readAll();
        QVERIFY(sealed.size() > 40 && keys.size() > 40);

        QStringList command{u"bundle"_s, u"b.tar.gz"_s};
        if (keepPaths)
            command += u"--keep-paths"_s;
        const auto made = tool->run(command);

        QVERIFY2(made.exitCode == 0, qPrintable(made.errors));
        QByteArray content = tar(u"-xzOf"_s, u"b.tar.gz"_s);
        content += tar(u"-tvzf"_s, u"b.tar.gz"_s);
        QVERIFY(content.contains("\"FolderConfiguration\""));
        for (const QString& canary : canaries) {
            // A name is shown if it was asked for; what is secret or may be a right never is.
            const bool isName =
                keepPaths &&
                (canary.endsWith(u"Path"_s) || canary.endsWith(u"xalias"_s) ||
                 canary.endsWith(u"xname"_s) || canary.endsWith(u"xuserName"_s) ||
                 canary.endsWith(u"xdomain"_s) || canary.endsWith(u"serverRoot"_s) ||
                 canary.endsWith(u"binaryDiffEncoder"_s) ||
                 QStringList{
                     u"CnryHome"_s, u"CnryDir"_s, u"CnryTeam"_s, u"CnryBase"_s, u"CnryQuote"_s,
                     u"cnryhost"_s, u"CnryWay"_s, u"CnryBlob"_s, u"CnryDomain"_s, u"CnryKim"_s}
                     .contains(canary));
            if (isName)
                continue;
            for (const QByteArray& disguise : disguises(canary.toUtf8()))
                QVERIFY2(!content.contains(disguise), qPrintable(canary));
        }
        for (const QByteArray& secret : {sealed.left(24), sealed.right(24), keys.mid(16, 24)}) {
            for (const QByteArray& disguise : disguises(secret))
                QVERIFY(!content.contains(disguise));
        }
        if (!keepPaths) {
            QVERIFY(!content.contains(tool->path(u""_s).toUtf8()));
            QVERIFY(!content.contains("Plans") && !content.contains("Team"));
        }
    }

    void keptPathsAreKeptAndSecretsAreNot()
    {
        QVERIFY(tool->execute(
            u"INSERT INTO ServerConfiguration (alias, davUrl)"
            u" VALUES ('team', 'https://kim:hidden@dav.example.com/dav?token=hidden')"_s));

        run({u"bundle"_s, u"b.tar.gz"_s, u"--keep-paths"_s});

        const QJsonObject settings = object(u"b.tar.gz"_s, u"settings.json"_s);
        QCOMPARE(
            settings[u"ServerConfiguration"_s][0].toObject(),
            (QJsonObject{
                {u"id"_s, 1},
                {u"alias"_s, u"team"_s},
                {u"davUrl"_s, u"https://dav.example.com/dav"_s},
                {u"webServiceUrl"_s, QJsonValue::Null},
                {u"binaryDiffEncoder"_s, QJsonValue::Null}}));
        QCOMPARE(
            settings[u"FolderConfiguration"_s][1][u"clientPath"_s].toString(),
            tool->path(u"Work/Plans"_s));
    }

    void keptNamesHaveNoCredentials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("URL") << u"https://kim:hidden@dav.example.com/dav"_s;
        QTest::newRow("URL in a text") << u"my https://kim:hidden@dav.example.com/dav now"_s;
        QTest::newRow("query") << u"dav.example.com/dav?token=hidden"_s;
        QTest::newRow("without a scheme") << u"kim:hidden@dav.example.com"_s;
        QTest::newRow("encoded query") << u"https://dav.example.com/dav%3Ftoken=hidden"_s;
        QTest::newRow("other scheme") << u"x-a://kim:hidden@h /y?token=hidden"_s;
    }

    void keptNamesHaveNoCredentials()
    {
        QFETCH(QString, name);
        QVERIFY(tool->execute(
            u"INSERT INTO ServerConfiguration (alias, davUrl) VALUES ('%1', '%1')"_s.arg(name)));
        QVERIFY(tool->execute(
            u"INSERT INTO FolderConfiguration (id, parentId, rootId, name, clientPath, serverPath,"
            u" serverRoot, authenticationId)"
            u" VALUES (72, 98, 99, '%1', '/home/%1', '/a/%1/b', '%1', 97)"_s.arg(name)));
        QVERIFY(tool->execute(
            u"INSERT INTO AuthenticationConfiguration (domain, userName) VALUES ('%1', '%1')"_s.arg(
                name)));

        run({u"bundle"_s, u"b.tar.gz"_s, u"--keep-paths"_s});

        const QByteArray content = tar(u"-xzOf"_s, u"b.tar.gz"_s);
        QVERIFY(content.contains("\"FolderConfiguration\""));
        QVERIFY2(!content.contains("hidden"), content.constData());
    }

    void damagedDatabaseIsReported()
    {
        tool->writeFile(u"Cnry.db"_s, QByteArray("SQLite format 3\0", 16) + QByteArray(4080, 'x'));

        const auto made =
            tool->runPlain({u"--database"_s, u"Cnry.db"_s, u"bundle"_s, u"b.tar.gz"_s});

        QVERIFY2(made.exitCode == 0, qPrintable(made.errors));
        const QJsonArray errors =
            object(u"b.tar.gz"_s, u"errors.json"_s)[u"whileMakingThis"_s].toArray();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(
            errors[0].toString().contains(u"is not an SQLite database. "_s),
            qPrintable(errors[0].toString()));
        QVERIFY(!tar(u"-xzOf"_s, u"b.tar.gz"_s).contains("Cnry"));
    }

private:
    void run(const QStringList& arguments) const
    {
        const auto done = tool->run(arguments);
        QVERIFY2(done.exitCode == 0, qPrintable(done.errors));
    }
    QStringList files() const { return QDir(tool->path(u"."_s)).entryList(QDir::Files); }
    QByteArray tar(const QString& options, const QString& name) const
    {
        QProcess process;
        process.start(u"tar"_s, {options, tool->path(name)});
        process.waitForFinished();
        return process.exitCode() == 0 ? process.readAllStandardOutput() : QByteArray();
    }
    QJsonObject object(const QString& bundle, const QString& file) const
    {
        QProcess process;
        process.start(u"tar"_s, {u"-xzOf"_s, tool->path(bundle), u"--wildcards"_s, u"*/"_s + file});
        process.waitForFinished();
        return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    }
    // In every column of every table, whatever its type, and as a password under a key.
    QStringList plantCanaries() const
    {
        QStringList canaries;
        RawDatabase database(tool->databasePath());
        const QStringList tables = database.run(
            u"SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite%'"
            u" AND name NOT IN ('StoreIdentity', 'BackupCounter', 'FolderOnDisk', 'FileOnDisk')"_s);
        for (const QString& table : tables) {
            QStringList values{u"71"_s};
            const QStringList columns =
                database.run(u"SELECT name FROM pragma_table_info('%1')"_s.arg(table));
            for (const QString& column : columns.mid(1)) {
                canaries += u"Cnry%1x%2"_s.arg(table.left(9), column);
                values += u"'%1'"_s.arg(canaries.last());
            }
            database.run(u"INSERT INTO %1 VALUES (%2)"_s.arg(table, values.join(u", "_s)));
        }
        // In the formats that are parsed.
        database.run(
            u"INSERT INTO ServerConfiguration (id, alias, davUrl) VALUES (72, 'CnryBlob1 "
            u"@x.example',"
            u" 'https://CnryUser:CnryWord@cnryhost.example:8443/CnryWay/x?key=CnryQuery#CnryMark');"
            u"INSERT INTO FolderConfiguration (id, parentId, rootId, clientPath, serverPath, name,"
            u" authenticationId) VALUES (72, 98, 99, '/home/CnryHome/CnryDir', '/CnryTeam/x',"
            u" x'436E7279426C6F62', 97);"
            u"INSERT INTO BaseFileConfiguration (id, clientPath, parentFileId)"
            u" VALUES (72, '/CnryBase/with \"CnryQuote\"/x', 4);"_s);
        return canaries + QStringList{u"CnryBlob"_s, u"CnryUser"_s,  u"CnryWord"_s, u"cnryhost"_s,
                                      u"CnryWay"_s,  u"CnryQuery"_s, u"CnryMark"_s, u"CnryHome"_s,
                                      u"CnryDir"_s,  u"CnryTeam"_s,  u"CnryBase"_s, u"CnryQuote"_s};
    }

    std::unique_ptr<VelmioctlRunner> tool;
};

QTEST_GUILESS_MAIN(TestVelmioctlBundle)
#include "TestVelmioctlBundle.moc"
