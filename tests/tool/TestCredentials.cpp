#include <velmioctl/store/Credentials.h>

#include <QTest>

using namespace Qt::StringLiterals;

namespace velmioctl {

class TestCredentials : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void credentialsAreRemovedFromTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << u"https://dav.example.com:8443/a@b/c"_s
                              << u"https://dav.example.com:8443/a@b/c"_s;
        QTest::newRow("no URL") << u"what? me@home: 5 = #3"_s << u"what? me@home: 5 = #3"_s;
        QTest::newRow("user and password")
            << u"https://kim:pw@h.example/x"_s << u"https://h.example/x"_s;
        QTest::newRow("user") << u"https://kim@h.example"_s << u"https://h.example"_s;
        QTest::newRow("two at signs")
            << u"https://kim@corp:p@w@h.example/x"_s << u"https://h.example/x"_s;
        QTest::newRow("query and fragment")
            << u"https://h.example/x?token=t#access=a"_s << u"https://h.example/x"_s;
        QTest::newRow("fragment") << u"https://h.example/x#access=a"_s << u"https://h.example/x"_s;
        QTest::newRow("slash in a password") << u"https://kim:p/w@h.example/x"_s << u"https://"_s;
        QTest::newRow("query sign in a password")
            << u"https://kim:p?w@h.example"_s << u"https://"_s;
        QTest::newRow("numeric address")
            << u"https://[::1]:80/x https://[::1]/y"_s << u"https://[::1]:80/x https://[::1]/y"_s;
        QTest::newRow("inside a name") << u"see <https://a:b@h/x?q>, \"dav://c:d@i?q\" now"_s
                                       << u"see <https://h/x>, \"dav://i\" now"_s;
        QTest::newRow("inside a path")
            << u"/home/kim/svn+ssh://a:b@h/x"_s << u"/home/kim/svn+ssh://h/x"_s;
        QTest::newRow("upper case") << u"HTTPS://A:B@H"_s << u"HTTPS://H"_s;
    }

    void credentialsAreRemovedFromTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);

        QCOMPARE(withoutCredentials(text), expected);
    }

    void credentialsAreRemovedFromUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("ordinary") << u"https://h.example/x"_s << u"https://h.example/x"_s;
        QTest::newRow("all") << u"https://kim:p w\"@h.example/x?t"_s << u"https://h.example/x"_s;
        QTest::newRow("no scheme") << u"kim:pw@h.example/x?t"_s << u"h.example/x"_s;
        QTest::newRow("only a user") << u"kim:pw"_s << QString();
        QTest::newRow("one slash") << u"https:/kim:pw@h.example"_s << u"https:/h.example"_s;
        QTest::newRow("other slashes")
            << uR"(https:\\kim:pw@h.example\x)"_s << uR"(https:\\h.example\x)"_s;
        QTest::newRow("blank before it") << u" https://kim:pw@h"_s << u" https://h"_s;
        QTest::newRow("several lines") << u"https://kim:p\nw@h"_s << u"https://h"_s;
    }

    void credentialsAreRemovedFromUrls()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);

        QCOMPARE(urlWithoutCredentials(url), expected);
    }
};

} // namespace velmioctl

QTEST_GUILESS_MAIN(velmioctl::TestCredentials)
#include "TestCredentials.moc"
