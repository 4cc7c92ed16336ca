/*
 * Checks, from a table, which links lien_ket_web::diaChiMo lets through to the browser and in what
 * form. Each row gives the server's address, a flag, the link and the expected address, and Qt
 * Test runs the one check once per row. The rows start with the chain's own https server and end
 * with custom servers over plain http.
 */
#include <QTest>

#include "api/lien_ket_web.h"
#include "test_registry.h"

class LienKetWebTest : public QObject {
  Q_OBJECT
 private slots:
  // Which links of the management web reach the browser, and as what; empty: refused.
  void diaChiMo_data() {
    QTest::addColumn<QString>("goc");
    QTest::addColumn<bool>("rieng");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("mo");
    const QString chuoi = "https://demo.vantiro.example";
    // Rows made through this helper share the chain's https address and a false flag, so the link
    // alone decides; the rows further down set both themselves.
    const auto row = [&](const char* name, const char* link, const char* mo) {
      QTest::newRow(name) << chuoi << false << QString(link) << QString(mo);
    };
    row("the chain's server", "https://demo.vantiro.example/web/home?user=3&t=a%2Bb",
        "https://demo.vantiro.example/web/home?user=3&t=a%2Bb");
    row("a name below it", "https://admin.demo.vantiro.example/x", "https://admin.demo.vantiro.example/x");
    row("the maker's servers", "https://cloud.vantiro.example/sso?k=1", "https://cloud.vantiro.example/sso?k=1");
    row("the maker's legacy host", "https://pos.kelvari.example/", "https://pos.kelvari.example/");
    // The host comes back in lower case, while the path keeps its capital letters and its %20
    // stays encoded.
    row("upper case host, spaces encoded", "https://DEMO.Vantiro.example/A%20B", "https://demo.vantiro.example/A%20B");
    row("plain http", "http://demo.vantiro.example/web", "");
    row("another host", "https://evil.example/web", "");
    row("the chain's name inside another", "https://demo.vantiro.example.evil.example/", "");
    // Ends in the same letters as an accepted domain but without a dot before them, so the domain
    // has to match on whole labels.
    row("a name ending like the maker's", "https://evilvantiro.example/", "");
    row("user info", "https://user:pw@demo.vantiro.example/", "");
    row("the chain's name as user info", "https://demo.vantiro.example@evil.example/", "");
    row("an encoded new line in the path", "https://demo.vantiro.example/a%0Ab", "");
    row("an encoded CR LF in the query", "https://demo.vantiro.example/a?x=%0D%0ASet-Cookie:1", "");
    row("an encoded bell in the fragment", "https://demo.vantiro.example/a#%07", "");
    row("a raw new line", "https://demo.vantiro.example/a\nb", "");
    row("an encoded right-to-left mark", "https://demo.vantiro.example/%E2%80%AEgpj.exe", "");
    row("an international name below the chain's", "https://xn--dmo-bla.vantiro.example/", "");
    row("a look-alike name (Cyrillic e)", "https://d\u0435mo.vantiro.example/", "");
    row("a look-alike of the maker's domain", "https://cloud.vant\u0456ro.example/", "");
    row("a file", "file:///etc/passwd", "");
    row("a script", "javascript:alert(1)", "");
    row("no link", "", "");
    row("not an address", "open the web", "");
    // A custom server over plain http on this machine (the development back end).
    const QString dev = "http://127.0.0.1:8123";
    QTest::newRow("dev: its own origin") << dev << true << "http://127.0.0.1:8123/web/home?user=1"
                                         << "http://127.0.0.1:8123/web/home?user=1";
    QTest::newRow("dev: another port") << dev << true << "http://127.0.0.1:9999/web" << "";
    QTest::newRow("dev: another host") << dev << true << "http://192.168.1.9:8123/web" << "";
    QTest::newRow("dev: https on its host") << dev << true << "https://127.0.0.1:8123/web" << "https://127.0.0.1:8123/web";
    QTest::newRow("public http server") << "http://pos.example.com" << true << "http://pos.example.com/web" << "";
    QTest::newRow("a maker's address given as plain http") << "http://demo.vantiro.example" << false
                                                            << "http://demo.vantiro.example/web" << "";
  }
  void diaChiMo() {
    QFETCH(QString, goc);
    QFETCH(bool, rieng);
    QFETCH(QString, link);
    QFETCH(QString, mo);
    // A refusal is an empty optional. Qt compares a null QString equal to "", so the table can
    // write a refusal as an empty text.
    QCOMPARE(lien_ket_web::diaChiMo(link, goc, rieng).value_or(QString()), mo);
  }
};
VP_TEST(LienKetWebTest)
#include "lien_ket_web_test.moc"
