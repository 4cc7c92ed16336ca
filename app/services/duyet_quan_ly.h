#pragma once
// What a sales assistant may do on the sales screen and the manager approval: the store rule
// check, the approval password compared with the store's digest, and the slow-down after wrong
// approval passwords.
#include <QString>
#include <QStringList>

#include "base/dong_ho.h"

class CaiDatQuan;

namespace duyet_quan_ly {

// The store setting that holds the digest of the approval password.
inline constexpr const char* kKhoaBam = "change_password_sha";

// A store rule's answer for this user: the rule allows it, or the user is a manager.
inline bool choPhep(bool luatChoPhep, bool laQuanLy) { return luatChoPhep || laQuanLy; }

// The SHA-256 of the password's UTF-8 bytes as 64 lower-case hexadecimal digits, exactly as
// typed (not trimmed).
QString bam(const QString& matKhau);
// Whether the typed password matches the expected digest: the digests are compared without
// regard to letter case and in time that does not depend on where they differ. An empty or
// malformed digest never matches.
bool khop(const QString& matKhau, const QString& bamMongDoi);

// The store rules of the sales screen: the action text shown to the user and the store setting
// that allows it for sales staff (allowed when missing or empty, "1" or "true" in any case).
struct LuatQuan {
  const char* viec;
  const char* caiDat;
};
const QList<LuatQuan>& luatQuan();
// Whether the store lets sales staff do an action of luatQuan; an unknown action is not allowed.
bool quanChoPhep(const CaiDatQuan& caiDat, const QString& viec);

}  // namespace duyet_quan_ly

// Wrong approval passwords: after kMienPhi of them in a row, every approval waits kChoMs from the
// last one; a right password ends the count.
class ChanDuyet {
 public:
  static constexpr int kMienPhi = 5;
  static constexpr qint64 kChoMs = 60'000;

  explicit ChanDuyet(Clock clock = {});

  // Milliseconds before the next approval may be tried (0: now).
  qint64 conCho() const;
  // Whole seconds left, rounded up.
  int giayConCho() const;
  void sai();
  void dung();
  int soLanSai() const { return soLanSai_; }

 private:
  Clock clock_;
  int soLanSai_ = 0;
  qint64 saiLuc_ = 0;
};
