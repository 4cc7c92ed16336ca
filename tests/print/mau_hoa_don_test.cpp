// Print templates: the model's derived values, the template and library JSON byte for byte,
// and the readers that bring old or damaged text back into bounds.
#include <QBuffer>
#include <QImage>
#include <QTest>

#include "print/mau_hoa_don.h"
#include "test_registry.h"

namespace {

// Gives the keys in the order of the lines, so that one comparison covers missing, extra and
// misplaced lines at once.
QStringList khoa(const MauHoaDon& m) {
  QStringList out;
  for (const DongMau& d : m.dong) out << d.khoa;
  return out;
}

// The expected order of the built-in bill lines. Several tests below compare against it, so a line
// added to or moved in the default template has to be changed here too.
const QStringList kHd{"welcome",        "logo",      "store",     "address",     "phone",      "hotline",   "title",
                      "customer",       "date",      "staff",     "invoice_no",  "table",      "checkin",   "items",
                      "total_qty",      "product_amount", "reduction", "promotion", "surcharge", "vat",   "points",
                      "grand_total",    "converted", "pay_amount", "change",     "note",       "thanks"};

// Builds a template text in the second format around the given line objects. The extra fields, if
// there are any, go in with their own comma; the two-argument arg fills both places in one pass,
// so a percent sign in the inserted text is not expanded again.
QString v2(const QString& dong, const QString& more = QString()) {
  return QStringLiteral(R"({"v":2%1,"dong":[%2]})").arg(more.isEmpty() ? QString() : "," + more, dong);
}

}  // namespace

// The class holds no state: each test builds its own templates, so the tests can run alone or in
// any order.
class MauHoaDonTest : public QObject {
  Q_OBJECT
 private slots:
  // Compares the whole text, which fixes the order of the fields, the form of the numbers (0.0,
  // not 0) and the fields left out. Adding, renaming or moving a field in sangJson breaks this
  // test.
  void kitchenTemplateJsonIsGolden() {
    MauHoaDon m = MauHoaDon::bepMacDinh();
    // A top margin set to zero is written as "leTren":0.0, while the margins that are not set do
    // not appear. In the same way only the second line, given a space of 6 above it, carries a
    // "tren" field.
    m.leTren = 0;
    m.dong[1].tren = 6;
    QCOMPARE(m.sangJson(),
             QString(R"({"v":2,"id":"","ten":"","loai":"bep","cheDo":"anh","rongIn":576,"logo":"","font":"Segoe UI","leTren":0.0,)"
                     R"("logoCo":1.0,"logoViTri":"canh","thuTuCot":["stt","ten","sl","gia","giam","tien"],"hienStt":false,)"
                     R"("hienGiam":false,"ghiChuMon":false,"motMonMotPhieu":false,"cotStt":"#","cotGiam":"Disc.","keBang":"khong",)"
                     R"("rongCot":{"stt":0.7,"ten":4.4,"sl":1.3,"gia":2.0,"giam":1.6,"tien":2.3},"dinhDangSo":"1,234.50",)"
                     R"("khoGiay":"K80","coChu":"Medium","dongCuoi":4,"cotSl":"Qty","cotGia":"Price","cotTien":"Amount",)"
                     R"("hienSl":true,"hienGia":true,"dong":[)"
                     R"({"khoa":"khu_ban","nhan":"Area - Table","hien":true,"chu":"","can":"trai","dam":true,"to":true,"co":1.5,"gach":false},)"
                     R"({"khoa":"so_hd","nhan":"Invoice - Time","hien":true,"chu":"","can":"trai","dam":true,"to":false,"co":1.0,"gach":false,"tren":6.0},)"
                     R"({"khoa":"nhan_vien","nhan":"","hien":true,"chu":"","can":"trai","dam":false,"to":false,"co":1.0,"gach":false},)"
                     R"({"khoa":"so_khach","nhan":"Guests:","hien":true,"chu":"","can":"trai","dam":false,"to":false,"co":1.0,"gach":false},)"
                     R"({"khoa":"process","nhan":"Separator","hien":true,"chu":"PROCESS","can":"giua","dam":true,"to":false,"co":1.0,"gach":false},)"
                     R"({"khoa":"mon","nhan":"Items","hien":true,"chu":"","can":"trai","dam":true,"to":true,"co":1.5,"gach":false},)"
                     R"({"khoa":"may_in","nhan":"Printer","hien":false,"chu":"","can":"trai","dam":false,"to":false,"co":1.0,"gach":false},)"
                     R"({"khoa":"cuoi","nhan":"Footer","hien":false,"chu":"","can":"giua","dam":false,"to":false,"co":1.0,"gach":false}]})"));
    // The closing quote in the searched text matters, since "logoCo" and "logoViTri" are still
    // written. The kitchen template suits this check because it has no line whose key is "logo",
    // as the bill template does.
    QVERIFY(!m.sangJson(false).contains("\"logo\""));
  }

  void billTemplateDefaults() {
    const MauHoaDon m = MauHoaDon::macDinh();
    QCOMPARE(khoa(m), kHd);
    const DongMau& store = *m.tim("store");
    QCOMPARE(store.chu, QString("Vantiro POS"));
    QVERIFY(store.to() && store.dam && store.suaChu);
    QVERIFY(m.tim("grand_total")->to());
    QCOMPARE(m.tim("title")->chu, QString("HOA DON / INVOICE"));
    QCOMPARE(m.coChu, QString("Small"));
    QCOMPARE(m.dongCuoi, 3);
    // An unknown key gives a null pointer, so a caller may use the result directly only for keys
    // it knows to be present.
    QCOMPARE(m.tim("nothing"), nullptr);
    const QString json = m.sangJson();
    QVERIFY(json.startsWith(R"({"v":2,"id":"","ten":"","loai":"hd","cheDo":"anh","rongIn":576,"logo":"",)"));
    QVERIFY(json.contains(R"({"khoa":"welcome","nhan":"Welcome","hien":false,"chu":"WELCOME","can":"giua","dam":false,"to":false,"co":1.0,"gach":false},)"
                          R"({"khoa":"logo",)"));
    QVERIFY(json.contains(R"("coChu":"Small","dongCuoi":3,)"));
    // Every part of the total, the tender and the change are shown: an empty value prints nothing.
    for (const char* k : {"product_amount", "reduction", "promotion", "surcharge", "vat", "points", "pay_amount", "change"})
      QVERIFY2(m.tim(k)->hien, k);
    QVERIFY(!m.tim("total_qty")->hien && !m.tim("converted")->hien);
    QCOMPARE(m.tim("promotion")->nhan, QString("Promotion:"));
    QCOMPARE(m.tim("points")->nhan, QString("Points used:"));
  }

  void derivedValues() {
    MauHoaDon m = MauHoaDon::macDinh();
    // On K80 paper a width of 600 comes back as 576 dots while 512 is kept. On K58 the same 512
    // gives 384, so rongIn alone does not decide the width and the paper has to be set first.
    m.rongIn = 600;
    QCOMPARE(m.rongDiem(), 576);
    m.rongIn = 512;
    QCOMPARE(m.rongDiem(), 512);
    m.khoGiay = "K58";
    QCOMPARE(m.rongDiem(), 384);
    QCOMPARE(m.soCot(), 32);
    // The margins not set take a default that depends on the paper: the top one is 1 mm on the
    // roll and 12 mm on A5 further down. A margin set to 0 is a real value and does not fall back
    // to the default.
    QCOMPARE(m.leTrenMm(), 1.0);
    QCOMPARE(m.leDuoiMm(), 1.5);
    QCOMPARE(m.leTraiMm(), 2.0);
    m.lePhai = 0;
    QCOMPARE(m.lePhaiMm(), 0.0);
    m.khoGiay = "A5";
    QVERIFY(m.laTrang() && m.inAnh());
    QCOMPARE(m.leTrenMm(), 12.0);
    // A5 is 148 mm wide, and at 150 dots per inch that is 148 x 150 / 25.4 = 874.02, so 874 dots.
    // Rolls use 8 dots per mm instead, as checked below.
    QCOMPARE(m.rongDiem(), 874);
    m.khoGiay = "A4";
    QCOMPARE(m.soCot(), 42);
    QCOMPARE(m.diemMoiMm(), 150.0 / 25.4);
    m.khoGiay = "K80";
    m.cheDo = "chu";
    QVERIFY(!m.inAnh());
    QCOMPARE(m.diemMoiMm(), 8.0);
    // "Medium" and "Vua" are two names for one size, and a name that is not known falls to 22 dots
    // instead of failing.
    for (const auto& [c, dots] : std::initializer_list<std::pair<const char*, int>>{{"Lon", 28}, {"Medium", 25}, {"Vua", 25}, {"x", 22}}) {
      m.coChu = c;
      QCOMPARE(m.coGoc(), dots);
    }
  }

  void sizeSteps() {
    // A step past either end of the scale stays where it is. From 1.1, which is not on the scale,
    // a step up goes to the next mark, 1.25.
    QCOMPARE(DongMau::buoc(+1, 2.0), 2.0);
    QCOMPARE(DongMau::buoc(-1, 0.8), 0.8);
    QCOMPARE(DongMau::buoc(+1, 1.1), 1.25);
    // 1.125 lies halfway between 1.0 and 1.25, and the tie goes to the smaller mark.
    QCOMPARE(DongMau::ganMuc(1.125), 1.0);
    QCOMPARE(DongMau::ganMuc(1.6), 1.5);
    // Whether a line is large follows from co: setting co to 2.0 makes to() true, and setTo(false)
    // works by putting co back to 1.0.
    DongMau d;
    d.co = 1.25;
    d.setTo(false);
    QCOMPARE(d.co, 1.0);
    d.co = 2.0;
    QVERIFY(d.to());
  }

  void lineProperties() {
    const DongMau text = DongMau::moi("chu"), rule = DongMau::moi("ke"), qr = DongMau::moi("qr");
    QVERIFY(text.khoa.startsWith("chu_") && rule.khoa.startsWith("ke_") && qr.khoa.startsWith("qr_"));
    // A separator keeps its line style in chu, the field that holds the typed text of other lines,
    // which is why its text is not open to editing.
    QCOMPARE(rule.chu, QString("dut"));
    QVERIFY(!rule.suaChu && qr.suaChu);
    QCOMPARE(qr.chu, QString("https://"));
    QVERIFY(text.chiMotO() && text.dungMotMinh() && qr.dungMotMinh() && !qr.chiMotO());
    QCOMPARE(mau_hoa_don::tenCuaDong(text), QString("Text line"));
    QCOMPARE(mau_hoa_don::tenCuaDong(rule), QString("Separator"));
    QCOMPARE(mau_hoa_don::tenCuaDong(*MauHoaDon::macDinh().tim("grand_total")), QString("Amount due"));
    // A key without a name of its own is shown as it stands, so a line from an unfamiliar template
    // still has something to be called.
    DongMau odd;
    odd.khoa = "something";
    QCOMPARE(mau_hoa_don::tenCuaDong(odd), QString("something"));
    QVERIFY(MauHoaDon::bepMacDinh().tim("khu_ban")->batBuoc() && MauHoaDon::bepMacDinh().tim("khu_ban")->khongNhan());
    // 35 is the last value with a single digit; 36 carries over to two digits.
    QCOMPARE(mau_hoa_don::coSo36(35), QString("z"));
    QCOMPARE(mau_hoa_don::coSo36(36), QString("10"));
  }

  // Each of these texts is rejected as a whole, not repaired field by field. The rows with
  // dongCuoi 1 and coChu "Large" carry a readable value beside the damaged one, so a partial read
  // would differ from the default and fail.
  void emptyOrDamagedTextGivesTheDefault_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks") << "   ";
    QTest::newRow("not an object") << "[]";
    QTest::newRow("not JSON") << "{\"v\":2,";
    QTest::newRow("dong not a list") << R"({"v":2,"dong":{"khoa":"store"},"dongCuoi":1})";
    QTest::newRow("a line that is no object") << R"({"v":2,"dong":[{"khoa":"mon"},"x"]})";
    QTest::newRow("dongCuoi as text") << R"({"v":2,"dongCuoi":"3","coChu":"Large"})";
  }
  void emptyOrDamagedTextGivesTheDefault() {
    QFETCH(QString, text);
    // The second argument picks which default stands in: the kitchen template when true, the bill
    // template when left out.
    QCOMPARE(MauHoaDon::tuJson(text, true), MauHoaDon::bepMacDinh());
    QCOMPARE(MauHoaDon::tuJson(text), MauHoaDon::macDinh());
  }

  // The values lie inside the reader's bounds, or the comparison would fail: a width of 5.25 is
  // below the limit of 8, and the column order names all six columns because the reader appends
  // those left out. The line break in the text checks the escaping.
  void roundTrip() {
    MauHoaDon m = MauHoaDon::macDinh();
    m.id = "m1";
    m.ten = "Mine";
    m.logo = "iVBORw0KGgo=";
    m.cheDo = "chu";
    m.leTrai = 3.5;
    m.rongCot["ten"] = 5.25;
    m.thuTuCot = {"ten", "tien", "stt", "sl", "gia", "giam"};
    m.dong[2].gach = true;
    m.dong[5].duoi = 12;
    DongMau c = DongMau::moi("chu");
    c.chu = "Wifi: pho123\nPass";
    // The new line goes in after the indexed changes above, so dong[2] and dong[5] still mean the
    // built-in lines. It also checks that a custom line keeps its place between them.
    m.dong.insert(7, c);
    QCOMPARE(MauHoaDon::tuJson(m.sangJson()), m);
    MauHoaDon sansLogo = m;
    sansLogo.logo.clear();
    QCOMPARE(MauHoaDon::tuJson(m.sangJson(false)), sansLogo);
  }

  void missingLinesComeBackInTheirPlaces() {
    const MauHoaDon onlyStore = MauHoaDon::tuJson(v2(R"({"khoa":"store","hien":true,"chu":"Pho 24","co":2.0})"));
    QCOMPARE(khoa(onlyStore), kHd);
    QCOMPARE(onlyStore.tim("store")->chu, QString("Pho 24"));
    QCOMPARE(onlyStore.tim("store")->co, 2.0);
    // The two stored lines keep their stored order, and the missing ones follow in default order
    // behind "welcome". The last line is therefore "note", since "thanks", which normally ends the
    // bill, was moved to the top.
    const MauHoaDon swapped = MauHoaDon::tuJson(v2(R"({"khoa":"thanks","hien":true},{"khoa":"welcome","hien":true})"));
    QStringList expected = kHd;
    expected.removeAll("thanks");
    expected.removeAll("welcome");
    expected.prepend("welcome");
    expected.prepend("thanks");
    QCOMPARE(khoa(swapped), expected);
    QCOMPARE(khoa(swapped).last(), QString("note"));
  }

  // The same lines are read twice, with and without "v":2. With it the custom line stays right
  // after "title"; without it the line is dropped and only the built-in ones remain. The text of a
  // custom line is editable after reading although the JSON has no field for that.
  void customLinesOnlyInTheSecondFormat() {
    const QString lines = R"({"khoa":"title","hien":true},{"khoa":"chu_k1","nhan":"T","chu":"Hi","hien":true},{"khoa":"customer"})";
    const MauHoaDon two = MauHoaDon::tuJson(v2(lines));
    const int title = int(khoa(two).indexOf("title"));
    QCOMPARE(khoa(two).at(title + 1), QString("chu_k1"));
    QCOMPARE(two.tim("chu_k1")->chu, QString("Hi"));
    QVERIFY(two.tim("chu_k1")->suaChu);
    const MauHoaDon one = MauHoaDon::tuJson(QStringLiteral(R"({"dong":[%1]})").arg(lines));
    QCOMPARE(khoa(one), kHd);
    QVERIFY(!one.tim("customer")->hien);  // an object without "hien" hides its line
  }

  // The two formats settle a repeated key differently: the second keeps the first entry, the older
  // one the last. Making them alike would change what a template already stored prints.
  void repeatedKeys() {
    const QString lines = R"({"khoa":"store","chu":"First","hien":true},{"khoa":"store","chu":"Second","hien":true})";
    QCOMPARE(MauHoaDon::tuJson(v2(lines)).tim("store")->chu, QString("First"));
    QCOMPARE(MauHoaDon::tuJson(QStringLiteral(R"({"dong":[%1]})").arg(lines)).tim("store")->chu, QString("Second"));
    QCOMPARE(khoa(MauHoaDon::tuJson(v2(lines))).count("store"), 1);
  }

  // Numbers out of range are pulled to the nearest bound: 500 becomes 120, -3 becomes 0, and a
  // size of 1.6 goes to the mark 1.5. When "co" is present it wins over "to", as for "staff";
  // without it "to":true means 1.5, as for "table". A "hien" that is not a boolean hides the line.
  void lineValuesAreBounded() {
    const MauHoaDon m = MauHoaDon::tuJson(
        v2(R"({"khoa":"store"},{"khoa":"date","hien":true,"co":1.6,"tren":500,"duoi":-3,"chu":"ignored"},)"
           R"({"khoa":"staff","hien":true,"to":true,"co":1.0},{"khoa":"table","hien":"yes","to":true})"));
    QVERIFY(!m.tim("store")->hien);
    QCOMPARE(m.tim("date")->co, 1.5);
    QCOMPARE(m.tim("date")->tren, 120.0);
    QCOMPARE(m.tim("date")->duoi, 0.0);
    QCOMPARE(m.tim("date")->chu, QString());  // a built-in value line keeps no typed text
    QCOMPARE(m.tim("staff")->co, 1.0);
    QCOMPARE(m.tim("table")->co, 1.5);
    QVERIFY(!m.tim("table")->hien);
  }

  // Each row gives one JSON member, the field to look at and its expected value as text. Unlike
  // the damaged texts above, these cost at most the one field.
  void templateFieldsAreBounded_data() {
    QTest::addColumn<QString>("more");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::newRow("dongCuoi 25") << R"("dongCuoi":25)" << "dongCuoi" << "10";
    QTest::newRow("dongCuoi -2") << R"("dongCuoi":-2)" << "dongCuoi" << "0";
    QTest::newRow("dongCuoi 2.7") << R"("dongCuoi":2.7)" << "dongCuoi" << "2";
    // A margin given as text is treated as not set, while dongCuoi given as text makes the whole
    // template fall back to the default.
    QTest::newRow("leTren text") << R"("leTren":"5")" << "leTren" << "-";
    QTest::newRow("leTren 55") << R"("leTren":55)" << "leTren" << "40";
    // The unknown column "x" is dropped, the two known ones keep their order, and the four left
    // out follow in their default order.
    QTest::newRow("thuTuCot") << R"("thuTuCot":["tien","x","ten"])" << "thuTuCot" << "tien,ten,stt,sl,gia,giam";
    // Three rules in one row: a width of 10 is cut to 8, the unknown column is ignored, and the
    // width given as text leaves the default 1.3.
    QTest::newRow("rongCot") << R"("rongCot":{"ten":10,"zz":3,"sl":"2"})" << "rongCot" << "gia=2,giam=1.6,sl=1.3,stt=0.7,ten=8,tien=2.3";
    QTest::newRow("keBang outside") << R"("keBang":"thick")" << "keBang" << "khong";
    QTest::newRow("dinhDangSo outside") << R"("dinhDangSo":"1 234,5")" << "dinhDangSo" << "1,234.50";
    QTest::newRow("khoGiay number") << R"("khoGiay":58)" << "khoGiay" << "58";
    QTest::newRow("rongIn fraction") << R"("rongIn":512.9)" << "rongIn" << "512";
    QTest::newRow("logoCo") << R"("logoCo":9)" << "logoCo" << "2.5";
    QTest::newRow("cheDo outside") << R"("cheDo":"pdf")" << "cheDo" << "anh";
    QTest::newRow("font empty") << R"("font":"")" << "font" << "Segoe UI";
    QTest::newRow("hienSl not true") << R"("hienSl":1)" << "hienSl" << "0";
    // The old label of the items line is replaced on reading, so a stored template that still has
    // it gets the current one.
    QTest::newRow("old items label") << R"("dong":[{"khoa":"items","nhan":"Items table","hien":true}])" << "items" << "Item";
  }
  void templateFieldsAreBounded() {
    QFETCH(QString, more);
    QFETCH(QString, field);
    QFETCH(QString, value);
    const MauHoaDon m = MauHoaDon::tuJson(QStringLiteral(R"({"v":2,%1})").arg(more));
    // Every field is turned into text so that one column can hold all expected values; "-" stands
    // for a margin not set. A field name without a branch leaves this empty and the comparison
    // fails.
    QString got;
    if (field == "dongCuoi") got = QString::number(m.dongCuoi);
    else if (field == "leTren") got = m.leTren ? QString::number(*m.leTren) : "-";
    else if (field == "thuTuCot") got = m.thuTuCot.join(',');
    else if (field == "rongCot") {
      QStringList parts;
      for (auto it = m.rongCot.cbegin(); it != m.rongCot.cend(); ++it) parts << it.key() + "=" + QString::number(it.value());
      got = parts.join(',');
    } else if (field == "keBang") got = m.keBang;
    else if (field == "dinhDangSo") got = m.dinhDangSo;
    else if (field == "khoGiay") got = m.khoGiay;
    else if (field == "rongIn") got = QString::number(m.rongIn);
    else if (field == "logoCo") got = QString::number(m.logoCo);
    else if (field == "cheDo") got = m.cheDo;
    else if (field == "font") got = m.font;
    else if (field == "hienSl") got = QString::number(m.hienSl);
    else if (field == "items") got = m.tim("items")->nhan;
    QCOMPARE(got, value);
  }

  // A store configuration document past a bound is refused with the bound it passed, also when
  // it is too large to be read as one template.
  void refusalsNameTheirBound_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("loi");  // "" taken
    // 330 / 100 is 3.3, just over the limit of 3, so this logo is refused for its shape.
    QImage hep(100, 330, QImage::Format_Mono);
    hep.fill(0);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    hep.save(&buf, "PNG");
    const QString tall = QString::fromLatin1(png.toBase64());
    const QString cao = "A logo is at most 3 times as tall as it is wide.";
    MauHoaDon dai = MauHoaDon::macDinh();
    for (int i = 0; i < 5025; ++i) {
      DongMau d = DongMau::moi("chu");
      // The number keeps the keys distinct; the reader of the second format would otherwise keep
      // just the first of a repeated key.
      d.khoa += QString::number(i);
      d.chu = "ok";
      dai.dong << d;
    }
    // Makes sure the template breaks both bounds, the number of lines and the size. The rows below
    // expect the message about the lines, so that check has to come before the one on size.
    QVERIFY(dai.sangJson().size() > mau_hoa_don::kJsonToiDa);
    MauHoaDon coLogo = MauHoaDon::macDinh();
    coLogo.logo = tall;
    QString dem = MauHoaDon::macDinh().sangJson();
    // Puts an unknown field right after the opening brace, long enough by itself to pass the size
    // limit. The lines and the logo stay within bounds, which leaves the size as the only reason
    // to refuse.
    dem.insert(1, QString(R"("x":"%1",)").arg(QString(mau_hoa_don::kJsonToiDa, 'x')));
    QTest::newRow("5,025 short lines") << "mau_hoa_don" << dai.sangJson() << "A template holds at most 100 lines.";
    QTest::newRow("kitchen template of 5,025 lines") << "mau_phieu_bep" << dai.sangJson() << "A template holds at most 100 lines.";
    QTest::newRow("over 512 KB within the other bounds") << "mau_hoa_don" << dem << "A template is at most 512 KB.";
    QTest::newRow("store logo 3.3 times as tall") << "logo_quan" << tall << cao;
    QTest::newRow("template logo 3.3 times as tall") << "mau_hoa_don" << coLogo.sangJson() << cao;
    // One character past the room for kMauToiDa + 1 templates; 16896 KB is 33 times 512 KB. The
    // text is only blanks, so the answer must come from its length and not from a failed parse.
    QTest::newRow("library past its size") << "mau_hd_ds" << QString(mau_hoa_don::kJsonToiDa * (mau_hoa_don::kMauToiDa + 1) + 1, ' ')
                                           << "A library is at most 16896 KB.";
    QTest::newRow("a template in bounds") << "mau_hoa_don" << MauHoaDon::macDinh().sangJson() << "";
  }
  void refusalsNameTheirBound() {
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(QString, loi);
    // No value means the text is accepted; it is compared as an empty text.
    QCOMPARE(mau_hoa_don::kiemCauHinh(key, text).value_or(QString()), loi);
  }

  void libraryJsonAndReading() {
    MauHoaDon a = MauHoaDon::macDinh();
    a.id = "ma";
    a.ten = "A";
    a.logo = "LOGO";
    MauHoaDon b = MauHoaDon::macDinh();
    b.id = "mb";
    b.ten = "B";
    ThuVienMau lib;
    lib.ds = {a, b};
    lib.dung = "mb";
    const QString json = lib.sangJson();
    QVERIFY(json.startsWith(R"({"dung":"mb","ds":[{"v":2,"id":"ma","ten":"A","loai":"hd","cheDo":"anh","rongIn":576,"font":)"));
    QVERIFY(!json.contains("LOGO"));
    QCOMPARE(lib.dangDung().ten, QString("B"));
    // An id that is not in the list falls back to the first template instead of failing. The JSON
    // was made before this change and still names "mb".
    lib.dung = "gone";
    QCOMPARE(lib.dangDung().ten, QString("A"));

    // tuJson also writes to its second argument: the entry with the same id takes the content of
    // the template in use, and a blank name there is filled from the entry.
    MauHoaDon inUse = b;
    inUse.ten = " ";
    inUse.cheDo = "chu";
    const ThuVienMau read = ThuVienMau::tuJson(json, inUse);
    QCOMPARE(read.ds.size(), 2);
    QCOMPARE(read.dung, QString("mb"));
    QCOMPARE(read.ds[1].cheDo, QString("chu"));  // the template in use replaces its entry
    QCOMPARE(inUse.ten, QString("B"));           // and takes the entry's name
  }

  void libraryKeepsFirstOfARepeatedIdAndDropsUnnamed() {
    const QString text = R"({"dung":"x","ds":[{"v":2,"id":"x","ten":"One"},{"v":2,"id":"x","ten":"Two"},{"v":2,"id":"","ten":"Three"}]})";
    MauHoaDon inUse = MauHoaDon::macDinh();
    // The id has to match an entry, because a template in use that the library does not know is
    // added to it and the count would be 2. Of the three entries the second "x" goes as a repeat,
    // and the third for its empty id.
    inUse.id = "x";
    const ThuVienMau lib = ThuVienMau::tuJson(text, inUse);
    QCOMPARE(lib.ds.size(), 1);
    QCOMPARE(lib.ds[0].ten, QString("One"));
  }

  // A library that cannot be read is rebuilt around the template in use, which gets an id and a
  // name if it had none. The caller's object receives them too, so both sides agree on the id.
  void brokenLibraryHoldsTheTemplateInUse() {
    MauHoaDon inUse = MauHoaDon::macDinh();
    const ThuVienMau lib = ThuVienMau::tuJson(QString("{"), inUse);
    QCOMPARE(lib.ds.size(), 1);
    QVERIFY(inUse.id.startsWith('m'));
    QCOMPARE(inUse.ten, QString("Template 1"));
    QCOMPARE(lib.dung, inUse.id);
    QCOMPARE(lib.ds[0].id, inUse.id);
    ThuVienMau two = lib;
    MauHoaDon other = MauHoaDon::macDinh();
    other.id = "zz";
    // The template has an id the list does not know, so it is added instead of replacing an entry.
    // It had no name and becomes "Template 2", as "Template 1" is already in the list.
    two.khopDangDung(other);
    QCOMPARE(two.ds.size(), 2);
    QCOMPARE(two.ds[0].id, QString("zz"));  // a new template goes first
    QCOMPARE(other.ten, QString("Template 2"));
  }
};
VP_TEST(MauHoaDonTest)

#include "mau_hoa_don_test.moc"
