/*
 * Brings a table into its open state and wires the helpers the class works with. The constructor
 * fills in absent dependencies: a plain LanBan, a code stem from app::maSoHoaDon, and a QTimer for
 * the debounce. Opening a table sets guests, customer and order code first, then moBanLuc adds
 * time, uuid and staff id where they are missing, so opening the same order again keeps its code
 * and its marks.
 */
#include "order/ban_mo.h"

#include <QTimer>
#include <QUuid>

#include "services/toan_cuc.h"

namespace {

class HenGioBanQt : public HenGioBan {
 public:
  HenGioBanQt() { t_.setSingleShot(true); }
  void hen(int ms, std::function<void()> fn) override {
    t_.stop();
    // Without this the connections of earlier calls would stay, and one timeout would run every
    // callback given so far.
    QObject::disconnect(&t_, nullptr, nullptr, nullptr);
    QObject::connect(&t_, &QTimer::timeout, std::move(fn));
    t_.start(ms);
  }
  void huy() override { t_.stop(); }
  bool dangCho() const override { return t_.isActive(); }

 private:
  QTimer t_;
};

}  // namespace

BanMo::BanMo(PhuThuoc pt, QObject* parent)
    : QObject(parent),
      pt_(std::move(pt)),
      lan_(pt_.lan ? pt_.lan : std::make_shared<LanBan>()),
      maDon_(pt_.gocMa ? pt_.gocMa
                       : std::function<QString(const QDateTime&)>(
                             [](const QDateTime& t) { return app::maSoHoaDon(QString::fromLatin1(ma_don::kTienTo), t); }),
             pt_.db,
             [this] { return phien().locationId; }, pt_.clock),
      henGio_(std::make_unique<HenGioBanQt>()),
      dong_({kKhoaDongCho, kTag, QStringLiteral("queued closes"), pt_.db},
            [](const QList<DongCho>& ds) {
              // Only the JSON object is stored; reading takes the key back from its "uuid" field,
              // so an entry without that string is dropped.
              Json a = Json::array();
              for (const DongCho& d : ds) a.push_back(d.o);
              return a;
            },
            [](const Json& a) {
              QList<DongCho> ds;
              if (a.is_array())
                for (const Json& o : a)
                  if (o.is_object())
                    if (const std::optional<QString> uuid = doc_json::chuoi(o, "uuid")) ds << DongCho{*uuid, o};
              return ds;
            }) {}

BanMo::~BanMo() = default;

void BanMo::datHenGio(std::unique_ptr<HenGioBan> henGio) { henGio_ = std::move(henGio); }

QString BanMo::uuidMoi() const {
  return pt_.uuidMoi ? pt_.uuidMoi() : QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void BanMo::moBanLuc(qint64 so, std::optional<QDateTime> luc) {
  DonBan& d = cac.cua(so);
  if (!d.openedAt) d.openedAt = luc ? *luc : QDateTime::fromMSecsSinceEpoch(bayGio()).toLocalTime();
  if (!d.uuid) d.uuid = uuidMoi();
  if (!d.nv) d.nv = phien().userId;
}

void BanMo::ghiNguon(qint64 so, const QString& nguon) {
  const DonBan* d = cac.tim(so);
  // Sources are kept by order code, not by table number, so without a code there is no key to file
  // them under.
  if (!d || !d->code) return;
  cac.nguonTheoMa[*d->code].insert(nguon);
}

QString BanMo::moBanMoi(qint64 so, qint64 khach, const QString& khachHang) {
  DonBan& d = cac.cua(so);
  d.guests = std::max<qint64>(khach, 1);
  // Compared before the new name is stored: the customer id and group belong to the old name.
  if (d.customer != khachHang) {
    d.khachId.reset();
    d.khachNhom.reset();
  }
  d.customer = khachHang;
  const qint64 guests = *d.guests;
  if (!d.code) d.code = maDon_.newCode(cac);
  const QString code = *d.code;
  moBanLuc(so);
  cac.datTruoc.remove(so);
  const QString moi = QStringLiteral("Table ") + QString::number(so) + QStringLiteral(" \u2022 ") +
                      QString::number(guests) + QStringLiteral(" guests \u2022 ") + khachHang;
  if (pt_.ghiNhatKy) pt_.ghiNhatKy(QStringLiteral("open_table"), so, code, moi);
  return moi;
}
