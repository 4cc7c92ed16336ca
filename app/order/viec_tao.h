#pragma once
// The quick-add creates (customer, product, customer category, product category), kept on disk
// until their outcome is known.
//
// A create is written to the local setting "tao.viec" with its request id before it is sent, and
// the id is kept across every attempt (the HTTP layer's own resend included), so the back end
// answers a repeat with the record it first made. When the answer is lost, cut or late, the same
// request is sent once more before the caller is told anything: the outcome is then done (a
// customer or product is written into the local tables, then the create leaves the disk),
// refused (the back end answered no: nothing was made) or still open. An open create stays on
// disk: a save of the same values goes under its id, and giaiQuyet (run by the sales screen at
// every start) sends it again and finishes it.
//
// One instance per process (chung) holds the creates being sent, so that a start's settling and a
// form never send one create side by side. Everything runs on the UI loop. No operation raises.
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include "api/pos_api.h"
#include "base/doc_json.h"
#include "db/kho_viec.h"
#include "order/mon_moi.h"
#include "order/tuy_chon.h"

class AppDb;

class ViecTao : public QObject {
  Q_OBJECT

 public:
  // The key of the local setting that holds the creates.
  static inline const QString kKhoa = QStringLiteral("tao.viec");

  enum class Loai { khach, mon, nhomKhach, nhomMon };
  // One create.
  struct Viec {
    QString req;             // the request id
    Loai loai = Loai::khach;
    QString khoa;            // the values: a save of the same values while this one is open takes its id
    QString ten;             // the name as sent
    KhachMoi khach;          // a customer's request
    MonMoi mon;              // a product's request
    bool ghiMay = false;     // a product: written into the local catalog once made
    QString tenNhom;         // a product: the category name written locally
    qint64 luc = 0;          // when it was asked for (ms since the epoch)
  };
  enum class Ket {
    xong,    // made (now or by an earlier attempt): tenLuu holds the saved name
    tuChoi,  // refused by the back end, or never sent: nothing was made
    chuaRo,  // still open: kept on disk, settled later
  };
  struct KetQua {
    Ket ket = Ket::chuaRo;
    Viec viec;
    QString tenLuu;
    std::exception_ptr loi;  // tuChoi and chuaRo: the last failure
  };

  struct PhuThuoc {
    std::function<std::shared_ptr<AppDb>()> db;
    std::function<PosApi*()> api;
  };
  explicit ViecTao(PhuThuoc pt, QObject* parent = nullptr);
  // The process's instance, over app::db() and app::api().
  static ViecTao& chung();

  // The creates of a form's values (pure; no id yet).
  static Viec khach(KhachMoi k);
  static Viec mon(const mon_moi::GiaTri& v, const QList<LuaChon>& nhom);
  static Viec nhom(Loai loai, QString ten);

  // Sends a create: on disk first (under the id of an open create of the same kind and values,
  // else a new one), then to the back end. A create that cannot be written to disk is not sent
  // (tuChoi).
  QCoro::Task<KetQua> tao(Viec v);
  // Sends every create still open once more: the results of those now done or refused, in
  // order; the open ones stay.
  QCoro::Task<QList<KetQua>> giaiQuyet();
  // Every create on disk, in order.
  QCoro::Task<QList<Viec>> tatCa();

  // The setting's form (pure).
  static Json goi(const QList<Viec>& ds);
  static QList<Viec> doc(const Json& ds);

 signals:
  void guiXong(QString req);

 private:
  QCoro::Task<KetQua> gui(QString req);
  QCoro::Task<> ghiXuongMay(const Viec& v, const Json& traLoi);

  PhuThuoc pt_;
  KhoViec<Viec> kho_;
  QSet<QString> dangGui_;
  QHash<QString, KetQua> ketQua_;  // the outcome of each send that ended, for those that waited on it
};
