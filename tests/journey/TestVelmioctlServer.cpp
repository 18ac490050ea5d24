#include "VelmioctlRunner.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QStringList AddFirst{
    u"server"_s,
    u"add"_s,
    u"--dav-url"_s,
    u"https://one.example.com/dav/"_s,
    u"--web-service-url"_s,
    u"https://web.example.com/ws/"_s,
    u"--alias"_s,
    u"First"_s,
    u"--encoder"_s,
    u"vcdiff"_s,
    u"--property"_s,
    u"Region=north"_s,
    u"--property"_s,
    u"Note=a=b c"_s,
};
const QStringList AddSecond{
    u"server"_s,
    u"add"_s,
    u"--dav-url"_s,
    u"https://two.example.com/dav"_s,
    u"--web-service-url"_s,
    u"https://second.example.com/ws"_s,
};

const QJsonObject FirstServer{
    {u"id"_s, 1},
    {u"alias"_s, u"First"_s},
    {u"davUrl"_s, u"https://one.example.com/dav"_s},
    {u"webServiceUrl"_s, u"https://web.example.com/ws"_s},
    {u"binaryDiffEncoder"_s, u"vcdiff"_s},
    {u"properties"_s, QJsonObject{{u"Region"_s, u"north"_s}, {u"Note"_s, u"a=b c"_s}}},
    {u"default"_s, false}, // The database is not in the default place.
};

QJsonObject with(QJsonObject object, const QString& key, const QJsonValue& value)
{
    object[key] = value;
    return object;
}

} // namespace

class TestVelmioctlServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addStoresWhatIsGiven()
    {
        const VelmioctlRunner tool;
        tool.run({u"init"_s});

        const auto added = tool.json(AddFirst);
        const auto shown = tool.json({u"server"_s, u"show"_s, u"1"_s});

        QCOMPARE(added.exitCode, 0);
        QCOMPARE(added.object(), FirstServer);
        QCOMPARE(shown.object(), FirstServer);
    }

    void addWithoutAliasTakesTheHost()
    {
        const VelmioctlRunner tool;
        tool.run({u"init"_s});

        QCOMPARE(tool.json(AddSecond).object()[u"alias"_s].toString(), u"second"_s);
    }

    void listShowsServers()
    {
        const VelmioctlRunner tool;
        tool.run({u"init"_s});
        tool.run(AddFirst);
        tool.run(AddSecond);

        const QJsonArray servers = tool.json({u"server"_s, u"list"_s}).array();
        const auto forPeople = tool.run({u"server"_s, u"list"_s});

        QCOMPARE(servers.size(), 2);
        QCOMPARE(servers[0].toObject(), FirstServer);
        QCOMPARE(servers[1][u"default"_s].toBool(true), false);
        QCOMPARE(
            forPeople.output,
            u"ID  ALIAS   ENCODER  WEB SERVICE URL                DAV URL\n"
            u" 1  First   vcdiff   https://web.example.com/ws     "
            u"https://one.example.com/dav\n"
            u" 2  second           https://second.example.com/ws  https://two.example.com/dav\n"_s);
    }

    void emptyListSaysHowToAdd()
    {
        const VelmioctlRunner tool;
        tool.run({u"init"_s});

        const auto run = tool.run({u"server"_s, u"list"_s});

        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.output, QString());
        QVERIFY(run.errors.contains(u"velmioctl server add"_s));
    }

    void setChangesOnlyWhatIsGiven()
    {
        const VelmioctlRunner tool;
        tool.run({u"init"_s});
        tool.run(AddFirst);

        const auto run = tool.json(
            {u"server"_s, u"set"_s, u"1"_s, u"--encoder"_s, u"xdelta"_s, u"--unset-property"_s,
             u"Note"_s});

        QCOMPARE(run.exitCode, 0);
        const QJsonObject changed = with(FirstServer, u"binaryDiffEncoder"_s, u"xdelta"_s);
        QCOMPARE(
            run.object(), with(changed, u"properties"_s, QJsonObject{{u"Region"_s, u"north"_s}}));
    }

    void setStoresUrlsAsAddDoes()
    {
        const VelmioctlRunner tool;
        tool.run({u"init"_s});
        tool.run(AddFirst);

        const auto run = tool.json(
            {u"server"_s, u"set"_s, u"1"_s, u"--dav-url"_s, u"https://new.example.com/dav/"_s,
             u"--alias"_s, QString()});

        QCOMPARE(run.object()[u"davUrl"_s].toString(), u"https://new.example.com/dav"_s);
        QCOMPARE(run.object()[u"alias"_s].toString(), u"web"_s);
    }

    void removeNeedsAYes()
    {
        const VelmioctlRunner tool;
        tool.run({u"init"_s});
        tool.run(AddFirst);

        const auto unasked = tool.run({u"server"_s, u"remove"_s, u"1"_s});
        const auto agreed = tool.json({u"server"_s, u"remove"_s, u"1"_s, u"--yes"_s});
        const auto again = tool.run({u"server"_s, u"remove"_s, u"1"_s, u"--yes"_s});

        QCOMPARE(unasked.exitCode, 2);
        QVERIFY(unasked.errors.contains(u"--yes"_s));
        QCOMPARE(agreed.exitCode, 0);
        QCOMPARE(agreed.object(), (QJsonObject{{u"id"_s, 1}, {u"removed"_s, true}}));
        QCOMPARE(again.exitCode, 3);
    }

    void removeNamesWhatRefersToIt()
    {
        const VelmioctlRunner tool;
        tool.run({u"init"_s});
        tool.run(AddFirst);
        QVERIFY(
            tool.execute(u"INSERT INTO AuthenticationConfiguration (userName, serverId)"
                         u" VALUES ('a', 1), ('b', 1), ('c', 1), ('d', 1), ('e', 1), ('x', 2)"_s));
        QVERIFY(
            tool.execute(u"INSERT INTO ProductConfiguration (name, serverId) VALUES ('p', 1)"_s));

        const auto unasked = tool.run({u"server"_s, u"remove"_s, u"1"_s});
        const auto agreed = tool.run({u"server"_s, u"remove"_s, u"1"_s, u"--yes"_s});

        const QString staying =
            u"These records refer to it and stay: sign-ins 1 (\"a\"), 2 (\"b\"), 3 (\"c\") and 2 "
            u"more; products 1 (\"p\")."_s;
        QVERIFY(unasked.errors.contains(staying));
        QVERIFY(agreed.errors.startsWith(u"warning: "_s + staying + u'\n'));
    }

    void defaultIsReadAndWritten()
    {
        const VelmioctlRunner tool;
        tool.run({u"init"_s});
        tool.run(AddFirst);
        tool.run(AddSecond);

        const auto first = tool.json({u"server"_s, u"default"_s});
        const auto changed = tool.json({u"server"_s, u"default"_s, u"2"_s});
        const auto second = tool.json({u"server"_s, u"default"_s});

        QCOMPARE(first.object()[u"id"_s].toInt(), 1);
        QCOMPARE(changed.object()[u"id"_s].toInt(), 2);
        QCOMPARE(second.object()[u"id"_s].toInt(), 2);
        QCOMPARE(second.object()[u"default"_s].toBool(), true);
    }

    void defaultIsShownForTheDefaultPlaceOnly()
    {
        const VelmioctlRunner tool;
        tool.runPlain({u"init"_s});
        tool.runPlain(AddFirst);
        tool.run({u"init"_s});
        tool.run(AddFirst);

        const auto own = tool.runPlain({u"server"_s, u"list"_s});
        const auto other = tool.run({u"server"_s, u"list"_s});
        const auto asked = tool.run({u"server"_s, u"default"_s, u"1"_s});
        const auto ownLater = tool.runPlain({u"server"_s, u"list"_s});

        QVERIFY(own.output.contains(u"DEFAULT"_s));
        QVERIFY(own.errors.startsWith(u"No default server is set in \""_s + tool.homePath()));
        QVERIFY(!other.output.contains(u"DEFAULT"_s));
        QCOMPARE(other.errors, QString());
        QVERIFY(asked.errors.contains(u"warning: The setting is for the database \""_s));
        QVERIFY(ownLater.errors.startsWith(u"The default server is set in \""_s));
        QCOMPARE(
            tool.runPlain({u"--json"_s, u"server"_s, u"list"_s}).array()[0][u"default"_s].toBool(),
            true);
        QCOMPARE(tool.json({u"server"_s, u"list"_s}).array()[0][u"default"_s].toBool(true), false);
    }

    void doctorFindsADefaultThatIsGone()
    {
        const VelmioctlRunner tool;
        tool.runPlain({u"init"_s});
        tool.runPlain(AddFirst);
        QVERIFY(!tool.runPlain({u"doctor"_s}).output.contains(u"server.default-missing"_s));
        QCOMPARE(tool.runPlain({u"server"_s, u"default"_s, u"1"_s}).exitCode, 0);
        QCOMPARE(tool.runPlain({u"server"_s, u"remove"_s, u"1"_s, u"--yes"_s}).exitCode, 0);

        const auto run = tool.runPlain({u"doctor"_s});

        QCOMPARE(run.exitCode, 1);
        QVERIFY2(
            run.output.contains(u"warning server.default-missing: "_s), qPrintable(run.output));
    }

    void missingDefaultIsNotFound()
    {
        const VelmioctlRunner tool;
        tool.run({u"init"_s});

        const auto run = tool.run({u"server"_s, u"default"_s});

        QCOMPARE(run.exitCode, 3);
        QVERIFY(run.errors.contains(u"velmioctl server default ID"_s));
    }

    void unknownServerIsNotFound_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("show") << QStringList{u"show"_s, u"9"_s};
        QTest::newRow("set") << QStringList{u"set"_s, u"9"_s, u"--alias"_s, u"x"_s};
        QTest::newRow("remove") << QStringList{u"remove"_s, u"9"_s, u"--yes"_s};
        QTest::newRow("default") << QStringList{u"default"_s, u"9"_s};
    }

    void unknownServerIsNotFound()
    {
        QFETCH(QStringList, arguments);
        const VelmioctlRunner tool;
        tool.run({u"init"_s});

        const auto run = tool.run(QStringList{u"server"_s} + arguments);

        QCOMPARE(run.exitCode, 3);
        QVERIFY(run.errors.contains(u"velmioctl server list"_s));
    }

    void wrongValuesAreUsageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no URL") << QStringList{u"--dav-url"_s, u"somewhere"_s};
        QTest::newRow("property without value") << QStringList{u"--property"_s, u"Key"_s};
        QTest::newRow("property without key") << QStringList{u"--property"_s, u"=value"_s};
        QTest::newRow("key that is no name") << QStringList{u"--property"_s, u"two words=value"_s};
        QTest::newRow("value that ends the section")
            << QStringList{u"--property"_s, u"Key=a]]>b"_s};
    }

    void wrongValuesAreUsageErrors()
    {
        QFETCH(QStringList, arguments);
        const VelmioctlRunner tool;
        tool.run({u"init"_s});
        tool.run(AddFirst);

        const auto run = tool.run(QStringList{u"server"_s, u"set"_s, u"1"_s} + arguments);

        QCOMPARE(run.exitCode, 2);
        QCOMPARE(tool.json({u"server"_s, u"show"_s, u"1"_s}).object(), FirstServer);
    }

    void userInAUrlIsRefused_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("url");
        for (const QString& option : {u"--dav-url"_s, u"--web-service-url"_s}) {
            QTest::addRow("password %s", qPrintable(option))
                << option << u"https://kim:hidden@dav.example.com/dav"_s;
            QTest::addRow("user %s", qPrintable(option)) << option << u"https://hidden@x.example"_s;
            QTest::addRow("no URL %s", qPrintable(option)) << option << u"kim:hidden@x.example"_s;
        }
    }

    void userInAUrlIsRefused()
    {
        QFETCH(QString, option);
        QFETCH(QString, url);
        const VelmioctlRunner tool;
        tool.run({u"init"_s});
        tool.run(AddFirst);
        QStringList added = AddSecond;
        added[added.indexOf(option) + 1] = url;

        for (const QStringList& arguments :
             {added, QStringList{u"server"_s, u"set"_s, u"1"_s, option, url}}) {
            const auto run = tool.run(arguments);

            QCOMPARE(run.exitCode, 2);
            QVERIFY2(!run.errors.contains(u"hidden"_s), qPrintable(run.errors));
        }
        QCOMPARE(tool.json({u"server"_s, u"show"_s, u"1"_s}).object(), FirstServer);
        QCOMPARE(tool.json({u"server"_s, u"list"_s}).array().size(), 1);
    }

    void propertiesReadBackAsTheyWereGiven()
    {
        const VelmioctlRunner tool;
        tool.run({u"init"_s});
        tool.run(AddSecond);

        const auto run = tool.json(
            {u"server"_s, u"set"_s, u"1"_s, u"--property"_s, u"Empty="_s, u"--property"_s,
             u"Mark=<&>\"\u65e5"_s});

        QCOMPARE(
            run.object()[u"properties"_s].toObject(),
            (QJsonObject{{u"Empty"_s, QString()}, {u"Mark"_s, u"<&>\"\u65e5"_s}}));
    }

    void forgingPropertyIsRefused()
    {
        const VelmioctlRunner tool;
        tool.run({u"init"_s});
        tool.run(AddFirst);

        const auto run = tool.run(
            {u"server"_s, u"set"_s, u"1"_s, u"--property"_s, u"k=v]]></k><inj>EVIL</inj>"_s});

        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.errors.contains(u"cannot be stored"), qPrintable(run.errors));
        QCOMPARE(tool.json({u"server"_s, u"show"_s, u"1"_s}).object(), FirstServer);
    }

    // A comment reads as the property "#comment", and writing that would lose all properties.
    void storedPropertyThatWouldLoseTheOthersIsNamed()
    {
        const VelmioctlRunner tool;
        tool.run({u"init"_s});
        tool.run(AddFirst);
        QVERIFY(tool.execute(
            u"UPDATE ServerConfiguration SET nameValueProperties = '<NameValueXml><!-- by hand -->"
            u"<Region>north</Region></NameValueXml>'"_s));
        const QStringList set{u"server"_s, u"set"_s, u"1"_s, u"--alias"_s, u"team"_s};

        const auto refused = tool.run(set);
        const auto without = tool.json(set + QStringList{u"--unset-property"_s, u"#comment"_s});

        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(
            refused.errors.contains(u"--unset-property \"#comment\""), qPrintable(refused.errors));
        QCOMPARE(without.object()[u"properties"_s], (QJsonObject{{u"Region"_s, u"north"_s}}));
        QCOMPARE(without.object()[u"alias"_s], u"team"_s);
    }
};

QTEST_GUILESS_MAIN(TestVelmioctlServer)
#include "TestVelmioctlServer.moc"
