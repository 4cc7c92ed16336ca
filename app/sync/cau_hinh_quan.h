#pragma once
// Shares the store's configuration documents with the back end: local changes are marked
// unpushed and pushed; newer versions are pulled without overwriting an unpushed change.
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class AppDb;
class PosApi;

class CauHinhQuan : public std::enable_shared_from_this<CauHinhQuan> {
 public:
  struct TaiLieu {
    const char* key;
    const char* server;
  };
  // The documents, in the order of every push and pull.
  static const QList<TaiLieu>& taiLieu();

  // Why a pulled document may not be taken (the message), or none: a document it refuses is
  // neither stored nor marked as pulled, so the one stored before stays in force.
  using KiemTra = std::function<std::optional<QString>(const QString& key, const QString& text)>;

  // Holds the database for as long as it lives; a task it runs keeps it alive (when it is owned
  // by a shared pointer) until the task ends.
  CauHinhQuan(PosApi& api, std::shared_ptr<AppDb> db, KiemTra kiemTra = {});

  // Stores the document, marks it unpushed and pushes now; never fails.
  QCoro::Task<> luuVaDay(QString key, QString text);
  // The document stored and marked unpushed; raises when it cannot be stored here.
  QCoro::Task<> luu(QString key, QString text);
  // The push of everything unpushed; never fails (a failure leaves it for a later push). A call
  // while one runs asks for one more push after it, of what is still unpushed then: documents
  // saved one after the other are each posted once.
  QCoro::Task<> dayNgam();
  // Pushes what is unpushed, then pulls: the changed keys ("cai_dat" first), empty on failure.
  QCoro::Task<QStringList> dongBo();
  // The push; raises the first failure after trying every batch.
  QCoro::Task<> day();
  // The pull; raises on a failed request.
  QCoro::Task<QStringList> keoVe();

  static QString banCua(const QString& key) { return key + QStringLiteral(".ban"); }
  static QString mocCua(const QString& key) { return key + QStringLiteral(".moc"); }

 private:
  QCoro::Task<std::optional<QString>> doc(QString key);
  QCoro::Task<> ghi(QString key, QString value);

  PosApi& api() const;

  QPointer<PosApi> api_;
  std::shared_ptr<AppDb> db_;
  KiemTra kiemTra_;
  bool dangDayNgam_ = false;
  bool dayLai_ = false;  // a push was asked for while one ran
};
