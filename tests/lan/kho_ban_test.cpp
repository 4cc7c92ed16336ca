#include <memory>
#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "base/doc_json.h"
#include "base/ghi_dia.h"
#include "lan/kho_ban.h"
#include "lan/tron_ban.h"
#include "await_task.h"
#include "gioi_han_tep.h"
#include "test_registry.h"

namespace {

constexpr qint64 kT = 1'750'000'000'000;
constexpr qint64 kGio = 3'600'000;

Json j(const char* text) {
  auto v = doc_json::phanTich(std::string_view(text));
  if (!v) qFatal("bad JSON in test: %s", text);
  return *v;
}

// A state of session uuid with lines given as JSON text.
Json ban(const char* uuid, const char* lines, const char* extra = "") {
  return j(qPrintable(QString(R"({"uuid":"%1",%3"lines":%2})").arg(uuid, lines, extra)));
}

qint64 qty(const BanQuan& b, const char* uid) {
  for (const Json* line : tron_ban::dong(b.trangThai))
    if (tron_ban::uidCua(*line) == uid) return tron_ban::soLuong(*line, "qty");
  return -1;
}

// One store on a file in a temporary folder, with a clock the test moves.
struct Kho {
  QTemporaryDir dir;
  qint64 now = kT;
  std::unique_ptr<KhoBan> kho;
  QString chu;

  explicit Kho(QString owner = {}) : chu(std::move(owner)) { moLai(); }
  QString path() const { return dir.path() + "/may_chu_quan_1_2.json"; }
  std::shared_ptr<LuuKhoTep> tep;
  void moLai() {
    kho.reset();
    tep = std::make_shared<LuuKhoTep>(path());
    kho = std::make_unique<KhoBan>(tep, 1, [this] { return now; }, chu);
    awaitTask(kho->nap());
  }
  static QByteArray doc(const QString& p) {
    QFile f(p);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }
  QByteArray bytes() const { return doc(path()); }
  QByteArray nhatKy() const { return doc(path() + ".nhatky"); }
  Json file() const { return doc_json::phanTich(QByteArrayView(bytes())).value_or(Json()); }
  // The store a restart would load if the process died now: the file and its journal as they
  // are on disk, loaded elsewhere.
  struct Anh {
    QTemporaryDir dir;
    std::unique_ptr<KhoBan> kho;
  };
  std::unique_ptr<Anh> anh(qint64 at = kT) const {
    auto a = std::make_unique<Anh>();
    const QString to = a->dir.path() + "/may_chu_quan_1_2.json";
    QFile::copy(path(), to);
    if (QFile::exists(path() + ".nhatky")) QFile::copy(path() + ".nhatky", to + ".nhatky");
    a->kho = std::make_unique<KhoBan>(std::make_shared<LuuKhoTep>(to), 1, [at] { return at; }, chu);
    awaitTask(a->kho->nap());
    return a;
  }
  KetQuaGhi ghi(const char* may, std::optional<qint64> goc, qint64 so, const Json& s,
                std::optional<QString> maGhi = {}) {
    return awaitTask(kho->ghi(may, goc, so, s, maGhi));
  }
  KetQuaGhi dong(qint64 so, std::optional<Json> daTinh, const char* may, const char* uuid,
                 std::optional<QString> hd = {}) {
    return awaitTask(kho->dong(so, daTinh, "paid", hd, may, uuid));
  }
  KhoangBep giu(qint64 so, const char* uid, qint64 from, qint64 to, const char* may) {
    return awaitTask(kho->giuLuotBep(so, KhoangBep{{uid, {from, to}}}, may));
  }
};

}  // namespace

class KhoBanTest : public QObject {
  Q_OBJECT
 private slots:
  void versionsAndConcurrentWrites() {
    Kho k;
    KetQuaGhi r = k.ghi("POS 1", std::nullopt, 5, ban("s1", R"([{"uid":"a","name":"Tea","qty":2}])"));
    QCOMPARE(r.ma, QString("OK"));
    QCOMPARE(r.ban->phienBan, 1);
    QCOMPARE(r.maKho, k.kho->maKho());
    QCOMPARE(k.ghi("POS 1", 1, 5, ban("s1", R"([{"uid":"a","name":"Tea","qty":2}])", R"("note":"x",)")).ban->phienBan, 2);
    QCOMPARE(k.ghi("POS 1", 2, 5, ban("s1", R"([{"uid":"a","name":"Tea","qty":2}])")).ban->phienBan, 3);

    // Two terminals write from version 3.
    r = k.ghi("POS 1", 3, 5, ban("s1", R"([{"uid":"a","name":"Tea","qty":3}])"));
    QCOMPARE(r.ma, QString("OK"));
    QCOMPARE(r.ban->phienBan, 4);
    r = k.ghi("POS 2", 3, 5, ban("s1", R"([{"uid":"a","name":"Tea","qty":4}])"));
    QCOMPARE(r.ma, QString("TRON"));
    QCOMPARE(r.ban->phienBan, 5);
    QCOMPARE(qty(*r.ban, "a"), 5);
    QCOMPARE(r.ban->suaBoi, QString("POS 2"));
    QCOMPARE(k.anh()->kho->phienBanKho(), k.kho->phienBanKho());

    // A write whose merge changes nothing: the stored table as it is, no version, no save.
    k.now += 1;  // a save now would write another "luuLuc"
    const QByteArray before = k.bytes() + k.nhatKy();
    r = k.ghi("POS 3", 4, 5, ban("s1", R"([{"uid":"a","name":"Tea","qty":3}])"));
    QCOMPARE(r.ma, QString("TRON"));
    QCOMPARE(r.ban->phienBan, 5);
    QCOMPARE(k.bytes() + k.nhatKy(), before);

    r = k.ghi("POS 1", std::nullopt, 6, j(R"({"lines":[]})"));
    QCOMPARE(r.ma, QString("SAI"));
    QCOMPARE(r.lyDo, QString("missing table session uuid"));
  }

  // A write from a version the store no longer holds (left the history after 20 newer ones, or
  // gone with a restart) is refused with the current table, never merged without its base: a
  // line removed since would come back. A loaded table's version is held as a base.
  void baseNoLongerHeld() {
    Kho k;
    const char* teaCake = R"([{"uid":"a","name":"Tea","qty":2},{"uid":"b","name":"Cake","qty":1}])";
    const char* tea = R"([{"uid":"a","name":"Tea","qty":2}])";
    k.ghi("POS 1", std::nullopt, 5, ban("s1", teaCake));
    for (int v = 1; v <= 21; ++v)
      k.ghi("POS 1", v, 5, ban("s1", teaCake, qPrintable(QString(R"("n":%1,)").arg(v))));
    // The cake removed from version 1, which has left the history.
    KetQuaGhi r = k.ghi("POS 2", 1, 5, ban("s1", tea));
    QCOMPARE(r.ma, QString("MAT_GOC"));
    QVERIFY(!r.nhan());
    QCOMPARE(r.ban->phienBan, 22);
    QCOMPARE(qty(*r.ban, "b"), 1);
    QCOMPARE(r.lyDo, QString("The store server no longer holds version 1 of Table 5"));
    QCOMPARE(k.kho->timBan(5)->phienBan, 22);
    // From the answered version the write is taken.
    r = k.ghi("POS 2", 22, 5, ban("s1", tea, R"("n":21,)"));
    QCOMPARE(r.ma, QString("OK"));
    QCOMPARE(qty(*r.ban, "b"), -1);

    // Two writes around a restart: version 23 raised to 24 before it, the cake removed from 23
    // after it.
    r = k.ghi("POS 3", 23, 5, ban("s1", teaCake, R"("n":21,)"));
    QCOMPARE(r.ban->phienBan, 24);
    r = k.ghi("POS 3", 24, 5, ban("s1", R"([{"uid":"a","name":"Tea","qty":4},{"uid":"b","name":"Cake","qty":1}])"));
    QCOMPARE(r.ban->phienBan, 25);
    k.moLai();
    r = k.ghi("POS 2", 24, 5, ban("s1", tea));
    QCOMPARE(r.ma, QString("MAT_GOC"));
    QCOMPARE(qty(*r.ban, "a"), 4);
    // The loaded version is a base: two writes from it merge three ways.
    r = k.ghi("POS 3", 25, 5, ban("s1", R"([{"uid":"a","name":"Tea","qty":1},{"uid":"b","name":"Cake","qty":1}])"));
    QCOMPARE(r.ma, QString("OK"));
    r = k.ghi("POS 2", 25, 5, ban("s1", R"([{"uid":"a","name":"Tea","qty":6}])"));
    QCOMPARE(r.ma, QString("TRON"));
    QCOMPARE(qty(*r.ban, "a"), 3);
    QCOMPARE(qty(*r.ban, "b"), -1);
    QVERIFY(r.xungDot.isEmpty());
  }

  void sameTableOpenedOnTwoMachines() {
    Kho k;
    k.ghi("POS 1", std::nullopt, 5,
          ban("s1", R"([{"uid":"a","name":"Tea","qty":1}])", R"("code":"C1","openedAt":100,"customer":"An",)"));
    const KetQuaGhi r = k.ghi("POS 2", std::nullopt, 5,
                              ban("s2", R"([{"uid":"b","name":"Rice","qty":2}])",
                                  R"("code":"C2","openedAt":200,"customer":"Binh",)"));
    QCOMPARE(r.ma, QString("TRON"));
    QCOMPARE(r.ban->uuidPhien(), QString("s1"));
    QCOMPARE(r.ban->trangThai["code"], Json("C1"));
    QCOMPARE(r.ban->trangThai["openedAt"], Json(100));
    QCOMPARE(qty(*r.ban, "a"), 1);
    QCOMPARE(qty(*r.ban, "b"), 2);
    QCOMPARE(r.xungDot.value(0), QString("Table 5 is also open on POS 1: items from both devices were MERGED, please check"));
    QCOMPARE(r.xungDot.size(), 2);
    QVERIFY(r.xungDot[1].startsWith("customer: the two devices differ"));
  }

  void paymentLock() {
    Kho k;
    k.ghi("POS 1", std::nullopt, 5, ban("s1", R"([{"uid":"a","qty":1}])"));
    QCOMPARE(k.kho->khoa(5, "POS 1").ma, QString("OK"));
    QCOMPARE(k.kho->khoa(9, "POS 1").ban.has_value(), false);
    k.kho->moKhoa(5, "POS 2");  // not the holder: no effect
    QCOMPARE(k.ghi("POS 1", 1, 5, ban("s1", R"([{"uid":"a","qty":2}])")).ma, QString("OK"));
    k.now = kT + KhoBan::kKhoaMs;
    KetQuaGhi r = k.ghi("POS 2", 2, 5, ban("s1", R"([{"uid":"a","qty":3}])"));
    QCOMPARE(r.ma, QString("DANG_KHOA"));
    QCOMPARE(r.lyDo, QString("Table 5 is being paid on POS 1"));
    QCOMPARE(r.ban->phienBan, 2);
    QCOMPARE(k.kho->khoa(5, "POS 2").ma, QString("DANG_KHOA"));
    k.now += 1;
    QCOMPARE(k.ghi("POS 2", 2, 5, ban("s1", R"([{"uid":"a","qty":3}])")).ma, QString("OK"));
    QCOMPARE(k.kho->khoa(5, "POS 2").ma, QString("OK"));
    k.kho->moKhoa(5, "POS 2");
    QCOMPARE(k.ghi("POS 1", 3, 5, ban("s1", R"([{"uid":"a","qty":4}])")).ma, QString("OK"));
  }

  void tombstones() {
    Kho k;
    k.ghi("POS 1", std::nullopt, 5, ban("s1", R"([{"uid":"a","qty":1}])"));
    QCOMPARE(k.dong(5, std::nullopt, "POS 1", "s1", QString("BL.250101.0.1.00001")).ma, QString("OK"));
    const qint64 closed = k.now;
    k.now = closed + 47 * kGio;
    KetQuaGhi r = k.ghi("POS 2", 1, 5, ban("s1", R"([{"uid":"a","qty":2}])"));
    QCOMPARE(r.ma, QString("DA_DONG"));
    QCOMPARE(r.lyDo, QString("Table 5 was already paid on POS 1, invoice BL.250101.0.1.00001"));
    QCOMPARE(r.daTinhSl, j(R"({"a":1})"));
    k.now = closed + 48 * kGio;
    QCOMPARE(k.ghi("POS 2", 1, 5, ban("s1", R"([{"uid":"a","qty":2}])")).ma, QString("DA_DONG"));
    k.now += 1;
    r = k.ghi("POS 2", 1, 5, ban("s1", R"([{"uid":"a","qty":2}])"));
    QCOMPARE(r.ma, QString("OK"));
    QCOMPARE(r.ban->phienBan, 1);
  }

  void changesAndReload() {
    Kho k;
    for (qint64 so : {3, 1, 2}) k.ghi("POS 1", std::nullopt, so, ban(qPrintable(QString("s%1").arg(so)), "[]"));
    k.dong(2, std::nullopt, "POS 1", "s2");
    k.kho->khoa(3, "POS 1");
    awaitTask(k.kho->capSo("BL", "250101", 7));
    const qint64 v = k.kho->phienBanKho();
    Json c = k.kho->thayDoiTu(0);
    QCOMPARE(c["ban"].size(), 2u);
    QCOMPARE(c["ban"][0]["soBan"], Json(3));  // the order tables were opened
    QCOMPARE(c["dangMo"], j(R"({"3":"s3","1":"s1"})"));
    QCOMPARE(c["daDong"].size(), 1u);
    QCOMPARE(c["phienBanKho"].get<qint64>(), v);
    QCOMPARE(k.kho->thayDoiTu(v)["ban"].size(), 0u);
    k.ghi("POS 1", 1, 1, ban("s1", R"([{"uid":"x","qty":1}])"));
    QCOMPARE(k.kho->thayDoiTu(v)["ban"].size(), 1u);

    const QString maKho = k.kho->maKho();
    const qint64 v2 = k.kho->phienBanKho();
    k.moLai();
    QCOMPARE(k.kho->maKho(), maKho);
    QCOMPARE(k.kho->phienBanKho(), v2);
    QCOMPARE(k.kho->soBanMo(), QList<qint64>({3, 1}));
    QCOMPARE(k.kho->boDem().value("BL.250101.7.1."), 1);
    QCOMPARE(k.kho->thayDoiTu(v2 - 1)["ban"].size(), 2u);
    QCOMPARE(k.kho->thayDoiTu(v2)["ban"].size(), 0u);
    // A later write: pulls from the loaded version list that table alone.
    k.ghi("POS 1", 2, 1, ban("s1", R"([{"uid":"x","qty":2}])"));
    QCOMPARE(k.kho->thayDoiTu(v2)["ban"].size(), 1u);
    QCOMPARE(k.kho->thayDoiTu(v2 - 1)["ban"].size(), 2u);
    QCOMPARE(k.ghi("POS 2", 1, 5, ban("s2", "[]")).ma, QString("OK"));  // another table number: new
    QCOMPARE(k.ghi("POS 2", std::nullopt, 2, ban("s2", "[]")).ma, QString("DA_DONG"));  // tombstone kept
    QCOMPARE(k.ghi("POS 2", 1, 3, ban("s3", "[]")).ma, QString("OK"));  // the lock is gone
  }

  void invoiceNumbers() {
    Kho k;
    QCOMPARE(awaitTask(k.kho->capSo("BL", "250101", 7)), QString("BL.250101.7.1.00001"));
    QCOMPARE(awaitTask(k.kho->capSo("bl", "250101", 7)), QString("BL.250101.7.1.00002"));
    QCOMPARE(awaitTask(k.kho->capSo("BL", "250101", 7, QString("w"))), QString("BL.250101.7.1.00003"));
    QCOMPARE(awaitTask(k.kho->capSo("BL", "250101", 7, QString("w"))), QString("BL.250101.7.1.00003"));
    QCOMPARE(awaitTask(k.kho->capSo("DH", "250102", 7)), QString("DH.250102.7.1.00001"));
    k.kho->boDem()["BL.250101.7.1."] = 123456;
    QCOMPARE(awaitTask(k.kho->capSo("BL", "250101", 7)), QString("BL.250101.7.1.123457"));
    QCOMPARE(k.anh()->kho->boDem().value("BL.250101.7.1."), 123457);
    for (const auto& [loai, ngay] : {std::pair{"XX", "250101"}, {"BL.", "250101"}, {"BL", "25010"},
                                     {"BL", "2501011"}, {"BL", "251301"}, {"BL", "25/1/1"}, {"BL", "../../"}})
      QVERIFY_THROWS_EXCEPTION(std::invalid_argument, awaitTask(k.kho->capSo(loai, ngay, 7)));
  }

  void kitchenClaims() {
    Kho k;
    k.ghi("POS 1", std::nullopt, 5, ban("s1", R"([{"uid":"a","qty":5},{"uid":"b","qty":2}])"));
    QCOMPARE(k.giu(5, "a", 0, 3, "A"), KhoangBep({{"a", {0, 3}}}));
    QCOMPARE(k.giu(5, "a", 0, 5, "B"), KhoangBep({{"a", {3, 5}}}));
    QCOMPARE(k.kho->timBan(5)->luotBep["a"], j(R"({"tu":3,"den":5,"may":"B"})"));
    QCOMPARE(k.kho->thayDoiTu(0)["ban"][0]["luotBep"]["a"], j(R"({"tu":3,"den":5,"may":"B"})"));  // pulls see claims
    QCOMPARE(k.giu(5, "a", 0, 3, "A"), KhoangBep());
    QCOMPARE(k.giu(5, "a", 0, 5, "B"), KhoangBep({{"a", {3, 5}}}));
    // Within the line: never beyond its quantity, never below 0, never for a line it lacks.
    QCOMPARE(k.giu(5, "b", -4, 9, "A"), KhoangBep({{"b", {0, 2}}}));
    QCOMPARE(k.giu(5, "zz", 0, 1, "A"), KhoangBep());
    QCOMPARE(k.giu(9, "a", 0, 1, "A"), KhoangBep());

    // Every accepted write clamps claims to the line's quantity, never below their start.
    const qint64 v = k.kho->timBan(5)->phienBan;
    k.ghi("POS 1", v, 5, ban("s1", R"([{"uid":"a","qty":4},{"uid":"b","qty":1}])"));
    QCOMPARE(k.kho->timBan(5)->luotBep["a"], j(R"({"tu":3,"den":4,"may":"B"})"));
    QCOMPARE(k.kho->timBan(5)->luotBep["b"], j(R"({"tu":0,"den":1,"may":"A"})"));
    k.ghi("POS 1", v + 1, 5, ban("s1", R"([{"uid":"a","qty":2}])"));
    QCOMPARE(k.kho->timBan(5)->luotBep["a"], j(R"({"tu":3,"den":3,"may":"B"})"));
    QVERIFY(!k.kho->timBan(5)->luotBep.contains("b"));
    // Added again later: the new units are free to print.
    k.ghi("POS 1", v + 2, 5, ban("s1", R"([{"uid":"a","qty":6}])"));
    QCOMPARE(k.giu(5, "a", 0, 6, "A"), KhoangBep({{"a", {3, 6}}}));

    // Giving back: the end drops to where the release starts, never below the claim's start.
    awaitTask(k.kho->traLuotBep(5, KhoangBep{{"a", {4, 6}}}, "A"));
    QCOMPARE(k.kho->timBan(5)->luotBep["a"], j(R"({"tu":3,"den":4,"may":"A"})"));
    awaitTask(k.kho->traLuotBep(5, KhoangBep{{"a", {3, 5}}}, "A"));  // not its end: ignored
    QCOMPARE(k.kho->timBan(5)->luotBep["a"]["den"], Json(4));
    awaitTask(k.kho->traLuotBep(5, KhoangBep{{"a", {2, 4}}}, "A"));
    QCOMPARE(k.kho->timBan(5)->luotBep["a"], j(R"({"tu":3,"den":3,"may":"A"})"));
  }

  // A printed [0, 3) of five, B claimed [3, 5) and gives some back: the units A printed stay
  // claimed, so nobody gets them again.
  void kitchenGiveBack_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("record");
    QTest::addColumn<KhoangBep>("nextOfA");
    QTest::newRow("the whole claim") << 3 << 5 << R"({"tu":3,"den":3,"may":"B"})" << KhoangBep{{"a", {3, 5}}};
    QTest::newRow("from below its start") << 0 << 5 << R"({"tu":3,"den":3,"may":"B"})" << KhoangBep{{"a", {3, 5}}};
    QTest::newRow("its tail") << 4 << 5 << R"({"tu":3,"den":4,"may":"B"})" << KhoangBep{{"a", {4, 5}}};
    QTest::newRow("not its end: ignored") << 3 << 4 << R"({"tu":3,"den":5,"may":"B"})" << KhoangBep();
  }

  void kitchenGiveBack() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, record);
    QFETCH(KhoangBep, nextOfA);
    Kho k;
    k.ghi("POS 1", std::nullopt, 5, ban("s1", R"([{"uid":"a","qty":5}])"));
    QCOMPARE(k.giu(5, "a", 0, 3, "A"), KhoangBep({{"a", {0, 3}}}));
    QCOMPARE(k.giu(5, "a", 0, 5, "B"), KhoangBep({{"a", {3, 5}}}));
    awaitTask(k.kho->traLuotBep(5, KhoangBep{{"a", {from, to}}}, "B"));
    QCOMPARE(k.kho->timBan(5)->luotBep["a"], j(record.toUtf8().constData()));
    QCOMPARE(k.giu(5, "a", 0, 5, "A"), nextOfA);
    QCOMPARE(k.giu(5, "a", 0, 3, "C"), KhoangBep());
  }

  void closeWithLeftovers() {
    Kho k;
    k.ghi("POS 2", std::nullopt, 5,
          ban("s1~old", R"([{"uid":"a","name":"Tea","qty":3,"sentQty":3},{"uid":"b","qty":1}])",
              R"("customer":"An","guests":2,"note":"x",)"));
    k.now += 10;
    const KetQuaGhi r = k.dong(5, ban("s1~old", R"([{"uid":"a","qty":2}])"), "POS 1", "s1~old");
    QCOMPARE(r.ma, QString("OK"));
    QVERIFY(r.ban);
    QCOMPARE(r.ban->phienBan, 1);
    QCOMPARE(r.ban->suaBoi, QString("POS 2"));
    QVERIFY(QRegularExpression("^s1~[0-9a-f]{16}$").match(r.ban->uuidPhien()).hasMatch());
    QCOMPARE(r.ban->trangThai["customer"], Json("An"));
    QCOMPARE(r.ban->trangThai["openedAt"], Json(k.now));
    QVERIFY(!r.ban->trangThai.contains("note"));
    const Json& lines = r.ban->trangThai["lines"];
    QCOMPARE(lines.size(), 2u);
    QVERIFY(QString::fromStdString(lines[0]["uid"].get<std::string>()).startsWith("a+"));
    QCOMPARE(lines[0]["qty"], Json(1));
    QCOMPARE(lines[0]["sentQty"], Json(1));
    QCOMPARE(lines[0]["kitchenSent"], Json(true));
    QCOMPARE(lines[1]["qty"], Json(1));
    QCOMPARE(lines[1]["sentQty"], Json(0));
    QCOMPARE(r.xungDot, QStringList{QString::fromUtf8(
                            "2 item(s) were added to Table 5 on another device after it was paid and were NOT on "
                            "that bill \u2014 they were kept as a NEW order on Table 5")});
    QCOMPARE(k.kho->thayDoiTu(0)["daDong"][0]["daTinhSl"], j(R"({"a":2})"));

    // Sent twice: harmless. Another session: refused, the table stays.
    const qint64 v = k.kho->phienBanKho();
    QCOMPARE(k.dong(5, std::nullopt, "POS 1", "s1~old").ma, QString("OK"));
    QCOMPARE(k.kho->phienBanKho(), v);
    const KetQuaGhi other = k.dong(5, std::nullopt, "POS 1", "zzz");
    QCOMPARE(other.ma, QString("SAI"));
    QCOMPARE(other.lyDo, QString("Table 5 on the store server is a DIFFERENT session, not closed"));
    QVERIFY(k.kho->timBan(5));

    // A table the store never saw: closed all the same, later writes refused.
    QCOMPARE(k.dong(9, std::nullopt, "POS 1", "s9").ma, QString("OK"));
    QCOMPARE(k.ghi("POS 3", std::nullopt, 9, ban("s9", "[]")).ma, QString("DA_DONG"));

    // A payment lock: others refused, the holder closes and the lock goes.
    const QString cont = r.ban->uuidPhien();
    k.kho->khoa(5, "POS 3");
    QCOMPARE(k.dong(5, std::nullopt, "POS 1", qPrintable(cont)).ma, QString("DANG_KHOA"));
    QCOMPARE(k.dong(5, std::nullopt, "POS 3", qPrintable(cont)).ma, QString("OK"));
    QCOMPARE(k.kho->khoa(5, "POS 1").ma, QString("OK"));
  }

  void leftovers_data() {
    QTest::addColumn<QString>("billed");
    QTest::addColumn<QString>("left");
    QTest::newRow("bill of 3") << R"([{"uid":"a","qty":3}])" << R"([{"qty":2,"sentQty":1,"kitchenSent":false}])";
    QTest::newRow("bill of 5") << R"([{"uid":"a","qty":5}])" << "[]";
    QTest::newRow("bill without the line") << R"([{"uid":"b","qty":5}])" << R"([{"qty":5,"sentQty":4,"kitchenSent":false}])";
  }
  void leftovers() {
    QFETCH(QString, billed);
    QFETCH(QString, left);
    const Json out = KhoBan::phanDu(j(qPrintable(R"({"lines":)" + billed + "}")),
                                    j(R"({"lines":[{"uid":"a","name":"Tea","qty":5,"sentQty":4}]})"));
    const Json want = j(qPrintable(left));
    QCOMPARE(out.size(), want.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
      for (auto it = want[i].begin(); it != want[i].end(); ++it) QCOMPARE(out[i][it.key()], *it);
      QVERIFY(QRegularExpression("^a\\+[0-9a-f]{16}$").match(QString::fromStdString(out[i]["uid"])).hasMatch());
      QCOMPARE(out[i]["name"], Json("Tea"));
    }
  }

  void moveAndMerge() {
    Kho k;
    k.ghi("POS 1", std::nullopt, 3,
          ban("s3", R"([{"uid":"a","qty":2},{"uid":"c","qty":1}])", R"("openedAt":50,"daInBill":true,)"));
    k.ghi("POS 1", std::nullopt, 8, ban("s8", R"([{"uid":"b","qty":1}])", R"("customer":"An","code":"K8",)"));
    KetQuaGhi r = awaitTask(k.kho->chuyen(3, 8, "POS 2", "s3"));
    QCOMPARE(r.ma, QString("SAI"));
    QCOMPARE(r.lyDo, QString("Table 8 already has guests"));
    QCOMPARE(r.ban->soBan, 8);

    QCOMPARE(k.giu(3, "a", 0, 2, "POS 2"), KhoangBep({{"a", {0, 2}}}));
    r = awaitTask(k.kho->chuyen(3, 6, "POS 2", "s3"));
    QCOMPARE(r.ma, QString("OK"));
    QCOMPARE(r.ban->soBan, 6);
    QCOMPARE(r.ban->phienBan, 1);
    QCOMPARE(r.ban->uuidPhien(), QString("s3"));
    QVERIFY(!r.ban->trangThai.contains("daInBill"));
    QCOMPARE(r.ban->luotBep["a"]["den"], Json(2));
    QVERIFY(!k.kho->timBan(3));
    r = k.ghi("POS 1", 1, 3, ban("s3", "[]"));
    QCOMPARE(r.ma, QString("DA_DONG"));
    QCOMPARE(r.denBan, 6);
    QCOMPARE(r.lyDo, QString("Table 3 was already moved to Table 6 on POS 2"));

    // Merging 6 into 8: 8 keeps its own keys, gains 6's lines, the earlier opening.
    k.ghi("POS 1", 1, 8, ban("s8", R"([{"uid":"b","qty":1},{"uid":"c","qty":4}])", R"("customer":"An","code":"K8","openedAt":90,"daInBill":true,)"));
    r = awaitTask(k.kho->gop(6, 8, "POS 2", "s3"));
    QCOMPARE(r.ma, QString("OK"));
    QCOMPARE(r.ban->phienBan, 3);
    QCOMPARE(r.ban->uuidPhien(), QString("s8"));
    QCOMPARE(r.ban->trangThai["customer"], Json("An"));
    QCOMPARE(r.ban->trangThai["openedAt"], Json(50));
    QVERIFY(!r.ban->trangThai.contains("daInBill"));
    const Json& lines = r.ban->trangThai["lines"];
    QCOMPARE(lines.size(), 4u);  // b, c of 8; a of 6; c of 6 under a new uid
    QCOMPARE(lines[2]["uid"], Json("a"));
    QCOMPARE(lines[1]["qty"], Json(4));
    QVERIFY(QString::fromStdString(lines[3]["uid"]).startsWith("c+"));
    QCOMPARE(lines[3]["qty"], Json(1));
    QCOMPARE(r.ban->luotBep["a"]["den"], Json(2));
    QCOMPARE(awaitTask(k.kho->gop(6, 8, "POS 2", "s3")).ma, QString("DA_DONG"));
    QCOMPARE(awaitTask(k.kho->gop(8, 4, "POS 2", "s8")).lyDo, QString("Table 4 is not open on the store server"));
    QCOMPARE(awaitTask(k.kho->gop(8, 8, "POS 2", "s8")).lyDo, QString("Table 8 cannot be merged into itself"));
    QCOMPARE(awaitTask(k.kho->chuyen(4, 5, "POS 2", "s4")).lyDo, QString("Table 4 is not open on the store server"));
  }

  // A write retried after its answer was lost is answered, not applied a second time.
  void retriedWrites() {
    Kho k;
    k.ghi("POS 1", std::nullopt, 5, ban("s1", R"([{"uid":"a","qty":2}])"));
    k.ghi("POS 1", 1, 5, ban("s1", R"([{"uid":"a","qty":3}])"));
    const Json mine = ban("s1", R"([{"uid":"a","qty":4}])");
    const KetQuaGhi first = k.ghi("POS 2", 1, 5, mine, QString("w1"));
    QCOMPARE(first.ma, QString("TRON"));
    QCOMPARE(qty(*first.ban, "a"), 5);
    const KetQuaGhi again = k.ghi("POS 2", 1, 5, mine, QString("w1"));
    QCOMPARE(again.toJson(), first.toJson());
    QCOMPARE(qty(*k.kho->timBan(5), "a"), 5);
    QCOMPARE(k.kho->timBan(5)->phienBan, 3);
    // Without the id the same write merges again (the double count the id prevents).
    QCOMPARE(qty(*k.ghi("POS 2", 1, 5, mine).ban, "a"), 7);
    // The id of another machine, or the same id with another request, is a new write.
    QCOMPARE(k.ghi("POS 3", 4, 5, ban("s1", R"([{"uid":"a","qty":8}])"), QString("w1")).ban->phienBan, 5);

    k.ghi("POS 1", std::nullopt, 3, ban("s3", "[]"));
    QCOMPARE(awaitTask(k.kho->chuyen(3, 6, "POS 1", "s3", QString("m1"))).ma, QString("OK"));
    const KetQuaGhi moved = awaitTask(k.kho->chuyen(3, 6, "POS 1", "s3", QString("m1")));
    QCOMPARE(moved.ma, QString("OK"));
    QCOMPARE(moved.ban->soBan, 6);
  }

  void unreadableFileMovedAside_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not JSON") << QByteArray("{\"maKho\":");
    QTest::newRow("not an object") << QByteArray("[1,2]");
    QTest::newRow("a table without its numbers") << QByteArray(R"({"ban":[{"soBan":"x","trangThai":{}}]})");
  }
  void unreadableFileMovedAside() {
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.path() + "/kho.json";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    f.close();
    KhoBan kho(std::make_shared<LuuKhoTep>(path), 1, [] { return kT; });
    awaitTask(kho.nap());
    QVERIFY(kho.thongBao());
    QVERIFY(kho.thongBao()->contains("could not be read"));
    QCOMPARE(kho.soBanMo().size(), 0);
    const QStringList aside = QDir(dir.path()).entryList({"kho.json.hong-*"});
    QCOMPARE(aside.size(), 1);
    QFile kept(dir.path() + "/" + aside[0]);
    kept.open(QIODevice::ReadOnly);
    QCOMPARE(kept.readAll(), content);
    QVERIFY(QFile::exists(path));  // a fresh, empty store file
  }

  // A damaged table file is moved aside with no tables, but the invoice counters its journal
  // still holds are kept (and read by a terminal that does not serve): the store server does not
  // hand out the same numbers again.
  void damagedFileKeepsTheCountersItsJournalHolds() {
    Kho k;
    for (int i = 0; i < 3; ++i) QVERIFY(!awaitTask(k.kho->capSo("BL", "250101", 7)).isEmpty());
    QVERIFY(QFile::exists(k.path() + ".nhatky"));
    k.kho.reset();
    {
      QFile f(k.path());
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("{\"maKho\":");  // cut short
    }
    QCOMPARE(awaitTask(KhoBan::boDemTrongTep(k.path())).value("BL.250101.7.1."), 3);
    k.moLai();
    QVERIFY(k.kho->thongBao() && k.kho->thongBao()->contains("could not be read"));
    QCOMPARE(awaitTask(k.kho->capSo("BL", "250101", 7)), QString("BL.250101.7.1.00004"));
  }

  void oldOrForeignFileNotRevived() {
    Kho k(QStringLiteral("1_2"));
    k.ghi("POS 1", std::nullopt, 5, ban("s1", R"([{"uid":"a","qty":1}])"));
    awaitTask(k.kho->capSo("BL", "250101", 7));
    const QString maKho = k.kho->maKho();

    k.now += 47 * kGio;  // recent enough: revived
    k.moLai();
    QCOMPARE(k.kho->soBanMo(), QList<qint64>{5});
    QCOMPARE(k.kho->thongBao(), std::nullopt);

    k.chu = QStringLiteral("1_3");  // another store's file
    k.moLai();
    QCOMPARE(k.kho->soBanMo().size(), 0);
    QVERIFY(k.kho->maKho() != maKho);
    QVERIFY(k.kho->boDem().isEmpty());
    QVERIFY(k.kho->thongBao()->contains("another store"));

    k.chu = QStringLiteral("1_3");
    k.ghi("POS 1", std::nullopt, 6, ban("s6", "[]"));
    awaitTask(k.kho->capSo("BL", "250101", 7));
    k.now += 48 * kGio + 1;  // last saved more than 48 hours ago
    k.moLai();
    QCOMPARE(k.kho->soBanMo().size(), 0);
    QCOMPARE(k.kho->boDem().value("BL.250101.7.1."), 1);
    QVERIFY(k.kho->thongBao()->contains("more than 48 hours ago"));
    // Each file moved aside with its journal.
    for (const char* kind : {"cu", "khac"}) {
      QCOMPARE(QDir(k.dir.path()).entryList({QString("*.%1-*[0-9]").arg(kind)}).size(), 1);
      QCOMPARE(QDir(k.dir.path()).entryList({QString("*.%1-*.nhatky").arg(kind)}).size(), 1);
    }
  }

  // The writer is killed in the middle of its saves: the file is always one whole document.
  void killDuringSaveLeavesPreviousFile() {
    QTemporaryDir dir;
    const QString path = dir.path() + "/kho.json";
    QProcess child;
    child.start(VP_KHO_GHI_CON, {"loop", path});
    QVERIFY(child.waitForStarted());
    qint64 seen = 0;
    while (seen < 3 && child.waitForReadyRead(10'000))
      while (child.canReadLine()) seen = child.readLine().trimmed().toLongLong();
    QVERIFY(seen >= 3);
    child.kill();
    QVERIFY(child.waitForFinished());

    KhoBan kho(std::make_shared<LuuKhoTep>(path), 1);
    awaitTask(kho.nap());
    QCOMPARE(kho.thongBao(), std::nullopt);
    QVERIFY(kho.phienBanKho() >= seen);
    QCOMPARE(kho.maKho(), QString("0123456789abcdef"));

    // Stopped after ".tam" was written in full but before the rename: the previous file stands.
    const qint64 before = kho.phienBanKho();
    QProcess tam;
    tam.start(VP_KHO_GHI_CON, {"tam", path});
    QVERIFY(tam.waitForFinished());
    QVERIFY(QFile::exists(path + ".tam"));
    KhoBan again(std::make_shared<LuuKhoTep>(path), 1);
    awaitTask(again.nap());
    QCOMPARE(again.phienBanKho(), before);
    QCOMPARE(again.thongBao(), std::nullopt);
  }

  // Changes asked for faster than the disk writes: every one completes, the file has them all.
  void manySavesAtOnce() {
    Kho k;
    std::vector<QCoro::Task<KetQuaGhi>> writes;
    for (int so = 1; so <= 50; ++so)
      writes.push_back(k.kho->ghi("POS 1", std::nullopt, so, ban(qPrintable(QString("s%1").arg(so)), "[]")));
    for (auto& w : writes) QCOMPARE(awaitTask(std::move(w)).ma, QString("OK"));
    QCOMPARE(k.anh()->kho->soBanMo().size(), 50);
    k.moLai();
    QCOMPARE(k.kho->soBanMo().size(), 50);
  }

  // Whatever was answered is on disk when it is answered: the store a crash right after each
  // answer leaves behind loads as the one that answered.
  void everyAnswerIsOnDisk() {
    Kho k;
    const auto same = [&](const char* step) {
      const auto a = k.anh(k.now);
      QVERIFY2(a->kho->thayDoiVanBan(0) == k.kho->thayDoiVanBan(0), step);
      QVERIFY2(a->kho->boDem() == k.kho->boDem(), step);
      QVERIFY2(!a->kho->thongBao(), step);
    };
    k.ghi("POS 1", std::nullopt, 5, ban("s5", R"([{"uid":"a","name":"Tea","qty":2}])"));
    same("first write");
    k.ghi("POS 1", std::nullopt, 6, ban("s6", R"([{"uid":"b","qty":1}])"));
    k.ghi("POS 2", 1, 5, ban("s5", R"([{"uid":"a","name":"Tea","qty":3}])"), QString("w1"));
    same("writes");
    k.giu(5, "a", 0, 2, "POS 2");
    same("kitchen claim");
    awaitTask(k.kho->traLuotBep(5, KhoangBep{{"a", {0, 2}}}, "POS 2"));
    awaitTask(k.kho->capSo("BL", "250101", 7, QString("n1"), "POS 2"));
    same("claim given back, invoice number");
    QCOMPARE(awaitTask(k.kho->chuyen(6, 8, "POS 1", "s6")).ma, QString("OK"));
    same("move");
    QCOMPARE(awaitTask(k.kho->gop(8, 5, "POS 1", "s6")).ma, QString("OK"));
    same("merge");
    k.ghi("POS 1", std::nullopt, 9, ban("s9", R"([{"uid":"c","qty":4}])"));
    QCOMPARE(k.dong(9, ban("s9", R"([{"uid":"c","qty":1}])"), "POS 1", "s9").ma, QString("OK"));  // reopened with 3
    QCOMPARE(k.dong(5, std::nullopt, "POS 1", "s5", QString("BL.1")).ma, QString("OK"));
    same("closes");
    QVERIFY(k.kho->daThayChuKy(QString(64, 'a'), true) == false);
    awaitTask(k.kho->luuChuKyMoi(QString(64, 'a')));

    // Retries under their write ids, and the signature, hold in that store too.
    const auto a = k.anh(k.now);
    QVERIFY(a->kho->daThayChuKy(QString(64, 'a'), false));
    QCOMPARE(awaitTask(a->kho->capSo("BL", "250101", 7, QString("n1"), "POS 2")), QString("BL.250101.7.1.00001"));
    QCOMPARE(awaitTask(a->kho->ghi("POS 2", 1, 5, ban("s5", R"([{"uid":"a","name":"Tea","qty":3}])"), QString("w1"))).ma,
             QString("OK"));
    QCOMPARE(a->kho->soBanMo(), (QList<qint64>{9}));
    QCOMPARE(tron_ban::soLuong(a->kho->timBan(9)->trangThai["lines"][0], "qty"), 3);
  }

  // Writes that arrive together reach the disk with one flush, each answered after it.
  void writesTogetherShareOneFlush() {
    Kho k;
    k.ghi("POS 1", std::nullopt, 1, ban("s1", "[]"));  // the first save writes the whole file
    const int before = k.tep->soLanDongBo();
    std::vector<QCoro::Task<KetQuaGhi>> writes;
    for (int so = 2; so <= 41; ++so)
      writes.push_back(k.kho->ghi("POS 1", std::nullopt, so, ban(qPrintable(QString("s%1").arg(so)), "[]")));
    // Each is answered once its own line is on disk (the worker may have begun the first flush
    // before the later writes were handed over: those share the next one).
    for (int so = 2; so <= 41; ++so) {
      QCOMPARE(awaitTask(std::move(writes[size_t(so - 2)])).ma, QString("OK"));
      QVERIFY2(k.anh()->kho->timBan(so), qPrintable(QString::number(so)));
    }
    QVERIFY2(k.tep->soLanDongBo() - before <= 2, qPrintable(QString::number(k.tep->soLanDongBo() - before)));
  }

  // Past its limit the journal is folded into a new file, after the answer; nothing is lost on
  // the way, and the journal then follows the new file.
  void journalFoldedIntoTheFile() {
    Kho k;
    k.kho->datGioiHanNhatKy(4096);
    for (int n = 1; n <= 40; ++n)
      k.ghi("POS 1", std::nullopt, n % 7 + 1, ban(qPrintable(QString("s%1").arg(n % 7 + 1)),
                                                 qPrintable(QString(R"([{"uid":"a","qty":%1,"note":"%2"}])").arg(n).arg(QString(80, 'x')))));
    awaitTask(k.kho->capSo("BL", "250101", 7));  // after the fold still running, if any
    const Json file = k.file();
    QCOMPARE(file["ban"].size(), 7u);
    QVERIFY(k.nhatKy().size() < 4096);
    const QByteArray dau = "{\"nhatKy\":\"" + QByteArray::fromStdString(file["nhatKy"].get<std::string>()) + "\"}\n";
    QVERIFY(k.nhatKy().startsWith(dau));
    QCOMPARE(k.anh()->kho->thayDoiVanBan(0), k.kho->thayDoiVanBan(0));
    k.moLai();
    QCOMPARE(k.kho->soBanMo().size(), 7);
    QCOMPARE(qty(*k.kho->timBan(6), "a"), 40);
    QCOMPARE(k.kho->boDem().value("BL.250101.7.1."), 1);
  }

  void journalCutShortOrStale_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QList<qint64>>("tables");
    QTest::newRow("last line cut short by a crash") << "torn" << QList<qint64>{1, 2};
    QTest::newRow("a line with a broken table, then one not JSON") << "garbage" << QList<qint64>{1, 2};
    QTest::newRow("journal of an earlier file") << "stale" << QList<qint64>{};
  }
  void journalCutShortOrStale() {
    QFETCH(QString, fault);
    QFETCH(QList<qint64>, tables);
    Kho k;
    k.ghi("POS 1", std::nullopt, 1, ban("s1", "[]"));
    k.ghi("POS 1", std::nullopt, 2, ban("s2", "[]"));  // in the journal only
    k.kho.reset();
    QByteArray nk = k.nhatKy();
    if (fault == "torn") nk += "{\"v\":9,\"ban\":[{\"soBan\":3,\"phienBan\":1,\"trangT";
    if (fault == "garbage") nk += "{\"v\":9,\"ban\":[{\"soBan\":\"x\"}]}\nnot json\n";
    if (fault == "stale") nk.replace(12, 4, "0000");
    QFile f(k.path() + ".nhatky");
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(nk);
    f.close();

    k.now += kGio;
    k.moLai();
    QCOMPARE(k.kho->soBanMo(), tables);
    QCOMPARE(k.kho->thongBao(), std::nullopt);
    // Written whole at once, under the time of its last change, with a journal that follows it.
    const Json file = k.file();
    QCOMPARE(file["ban"].size(), size_t(tables.size()));
    QCOMPARE(file["luuLuc"].get<qint64>(), kT);
    QCOMPARE(k.nhatKy(), "{\"nhatKy\":\"" + QByteArray::fromStdString(file["nhatKy"].get<std::string>()) + "\"}\n");
    // The next save starts over cleanly: what follows is kept.
    k.ghi("POS 1", std::nullopt, 4, ban("s4", "[]"));
    k.ghi("POS 1", std::nullopt, 5, ban("s5", "[]"));
    k.moLai();
    QCOMPARE(k.kho->soBanMo(), tables + QList<qint64>({4, 5}));
  }

  // The store process killed while it writes and answers: every table it answered is there.
  void killDuringWritesKeepsWhatWasAnswered() {
    QTemporaryDir dir;
    const QString path = dir.path() + "/kho.json";
    QProcess child;
    child.start(VP_KHO_GHI_CON, {"ban", path});
    QVERIFY(child.waitForStarted());
    QList<qint64> answered;
    while (answered.size() < 120 && child.waitForReadyRead(10'000))
      while (child.canReadLine()) answered.append(child.readLine().trimmed().toLongLong());
    QVERIFY(answered.size() >= 120);
    child.kill();
    QVERIFY(child.waitForFinished());
    while (child.canReadLine()) answered.append(child.readLine().trimmed().toLongLong());

    KhoBan kho(std::make_shared<LuuKhoTep>(path), 1);
    awaitTask(kho.nap());
    QCOMPARE(kho.thongBao(), std::nullopt);
    for (qint64 so : answered) QVERIFY2(kho.timBan(so), qPrintable(QString::number(so)));
  }

  // A store whose disk is full: a change its save could not write is never answered, however
  // often it is sent again under its write id; killed while full, it comes back as the disk held
  // it. With room again, the next try saves it all and answers; killed then, the answers hold.
  void fullDiskAnswersNothingItDidNotSave_data() {
    QTest::addColumn<bool>("roomAgain");
    QTest::newRow("killed while full") << false;
    QTest::newRow("room again, then killed") << true;
  }
  void fullDiskAnswersNothingItDidNotSave() {
#ifdef Q_OS_WIN
    QSKIP("the file-size limit is a POSIX one");
#endif
    QFETCH(bool, roomAgain);
    QTemporaryDir dir;
    const QString path = dir.path() + "/kho.json";
    QProcess child;
    child.start(VP_KHO_GHI_CON, roomAgain ? QStringList{"day", path, "roi"} : QStringList{"day", path});
    QVERIFY(child.waitForStarted());
    QStringList lines;
    const QString last = roomAgain ? "XONG" : "CHO";
    while (!lines.contains(last) && child.waitForReadyRead(10'000))
      while (child.canReadLine()) lines << QString::fromUtf8(child.readLine().trimmed());
    QVERIFY2(lines.contains(last), qPrintable(lines.join(" | ") + child.readAllStandardError()));
    child.kill();
    QVERIFY(child.waitForFinished());
    QCOMPARE(lines.first(), QString("OK ghi 1"));
    // Each change failed while the files could not grow.
    for (const char* step : {"LOI ghi 2", "LOI dong 1", "LOI so"}) QVERIFY2(lines.contains(step), qPrintable(lines.join(" | ")));
    const QStringList answered = lines.filter(QRegularExpression("^OK (ghi 2|dong 1|so)"));
    QCOMPARE(answered.size(), roomAgain ? 3 : 0);

    KhoBan kho(std::make_shared<LuuKhoTep>(path), 1);
    awaitTask(kho.nap());
    QCOMPARE(kho.thongBao(), std::nullopt);
    const Json s1 = ban("s1", R"([{"uid":"a","qty":2}])");
    if (!roomAgain) {
      // As it was before the disk filled: table 1 open, nothing else.
      QCOMPARE(kho.soBanMo(), (QList<qint64>{1}));
      QCOMPARE(kho.boDem().value("BL.250101.3.1."), 0);
      // The terminal's close, sent again after the restart, closes it.
      QCOMPARE(awaitTask(kho.dong(1, s1, "paid", QString("BL.1"), "POS 1", "s1", QString("d1"))).ma, QString("OK"));
      return;
    }
    QCOMPARE(kho.soBanMo(), (QList<qint64>{2}));
    QCOMPARE(awaitTask(kho.ghi("POS 1", 1, 1, s1)).ma, QString("DA_DONG"));
    QVERIFY(lines.contains("OK so BL.250101.3.1.00001"));
    QCOMPARE(kho.boDem().value("BL.250101.3.1."), 1);
  }

  // A whole store that does not fit leaves no part of itself behind to take the room the next
  // try needs, and the failure is what the process reports as a full disk until a write works.
  void fullDiskLeavesNoPartialCopy() {
#ifdef Q_OS_WIN
    QSKIP("the file-size limit is a POSIX one");
#endif
    Kho k;
    k.ghi("POS 1", std::nullopt, 1, ban("s1", "[]"));
    ghi_dia::xoaHet();
    {
      const GioiHanTep full(std::max(QFileInfo(k.path()).size(), QFileInfo(k.path() + ".nhatky").size()) + 64);
      const Json big = ban("s2", qPrintable(QString(R"([{"uid":"b","qty":1,"note":"%1"}])").arg(QString(4000, 'n'))));
      QVERIFY_THROWS_EXCEPTION(std::runtime_error, k.ghi("POS 1", std::nullopt, 2, big));  // the journal line
      QVERIFY_THROWS_EXCEPTION(std::runtime_error, k.ghi("POS 1", std::nullopt, 3, ban("s3", "[]")));  // the whole store
      QVERIFY(!QFile::exists(k.path() + ".tam"));
      QVERIFY(ghi_dia::tinhTrang() && ghi_dia::tinhTrang()->hetCho);
    }
    k.ghi("POS 1", std::nullopt, 4, ban("s4", "[]"));
    QVERIFY(!ghi_dia::tinhTrang());
    QCOMPARE(k.anh()->kho->soBanMo(), (QList<qint64>{1, 2, 3, 4}));
  }

  // The rewrite of the whole store that follows an answer fails (no room for the new file):
  // the next save writes the whole store rather than a line after that failure.
  void failedFoldLeavesTheWholeStoreToTheNextSave() {
#ifdef Q_OS_WIN
    QSKIP("the file-size limit is a POSIX one");
#endif
    Kho k;
    k.kho->datGioiHanNhatKy(1);
    k.ghi("POS 1", std::nullopt, 1, ban("s1", qPrintable(QString(R"([{"uid":"a","qty":1,"note":"%1"}])").arg(QString(10000, 'n')))));
    k.kho->datGioiHanNhatKy(600);
    const auto choGhiXong = [&] {
      for (int i = 0; i < 2; ++i) {
        try {
          awaitTask(k.tep->noi({}));
        } catch (const std::exception&) {
          // the fold's own failure
        }
      }
    };
    choGhiXong();  // the fold that followed the first write
    QVERIFY(QFileInfo(k.path()).size() > 10000);
    {
      const GioiHanTep full(4096);
      // Lines until they pass the limit: the last one's answer starts the rewrite, which fails.
      const qint64 dau = k.nhatKy().size();
      for (int n = 1; k.nhatKy().size() - dau < 600; ++n)
        k.ghi("POS 1", std::nullopt, 2, ban("s2", qPrintable(QString(R"([{"uid":"b","qty":%1}])").arg(n))));
      choGhiXong();
      QVERIFY(QFileInfo(k.path()).size() > 10000);  // not replaced
    }
    k.ghi("POS 1", std::nullopt, 2, ban("s2", R"([{"uid":"b","qty":7}])"));
    QCOMPARE(qty(*k.anh()->kho->timBan(2), "b"), 7);
  }

  void failedSaveReachesTheCaller() {
    QTemporaryDir dir;
    const QString path = dir.path() + "/sub/kho.json";  // its folder does not exist
    KhoBan kho(std::make_shared<LuuKhoTep>(path), 1);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(kho.nap()));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(kho.ghi("POS 1", std::nullopt, 5, ban("s1", "[]"))));
    QVERIFY(kho.timBan(5));  // the change stays in memory; the next save writes it
    QDir().mkpath(dir.path() + "/sub");
    awaitTask(kho.capSo("BL", "250101", 0));
    QVERIFY(QFile::exists(path));

    // The file and its journal moved away under a running store: the next write fails rather
    // than go where no load looks, and the one after writes the whole store again.
    awaitTask(kho.ghi("POS 1", std::nullopt, 6, ban("s6", "[]")));
    QVERIFY(QDir().rename(dir.path() + "/sub", dir.path() + "/moved"));
    QDir().mkpath(dir.path() + "/sub");
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(kho.ghi("POS 1", std::nullopt, 7, ban("s7", "[]"))));
    awaitTask(kho.ghi("POS 1", std::nullopt, 8, ban("s8", "[]")));
    KhoBan again(std::make_shared<LuuKhoTep>(path), 1);
    awaitTask(again.nap());
    QCOMPARE(again.soBanMo(), (QList<qint64>{5, 6, 7, 8}));
  }
};
VP_TEST(KhoBanTest)
#include "kho_ban_test.moc"
