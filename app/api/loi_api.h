#pragma once
// Turns any failure of a back-end call into one user-facing error.
#include <exception>
#include <optional>
#include <stdexcept>

#include <QString>

// A socket failure raised outside the HTTP client.
class SocketException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The caller's own time limit ran out.
class TimeoutException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Text that failed to parse.
class FormatException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An answer that is not the back end's: a success status whose body is no JSON at all (the page
// of a Wi-Fi sign-in or of a proxy standing in the way), or a 511. The back end was not reached.
class TraLoiLaException : public FormatException {
 public:
  // noiDung: the answer's content type; tu: where it came from (scheme, host, port and path).
  TraLoiLaException(QString noiDung, QString tu)
      : FormatException("the answer is not the back end's"), noiDung(std::move(noiDung)), tu(std::move(tu)) {}
  QString noiDung;
  QString tu;
};

class LoiApi {
 public:
  LoiApi(QString ma, QString thongBao, std::optional<QString> goiY = std::nullopt,
         std::optional<QString> chiTiet = std::nullopt, bool traLoiLa = false)
      : ma_(std::move(ma)),
        thongBao_(std::move(thongBao)),
        goiY_(std::move(goiY)),
        chiTiet_(std::move(chiTiet)),
        traLoiLa_(traLoiLa) {}

  const QString& ma() const { return ma_; }
  const QString& thongBao() const { return thongBao_; }
  const std::optional<QString>& goiY() const { return goiY_; }
  const std::optional<QString>& chiTiet() const { return chiTiet_; }

  bool mangHong() const;
  // Something other than the back end answered (TraLoiLaException); the code is "BAD_RESPONSE".
  bool traLoiLa() const { return traLoiLa_; }
  // The back end was not reached: no network (mangHong), or an answer that is not its own. The
  // connection state of the screens (the band, the lamp, the sign-in's icon) follows this.
  bool khongToiMayChu() const { return mangHong() || traLoiLa_; }
  bool saiMatKhau() const;
  bool choPhepMoOffline() const;
  QString toString() const;

 private:
  QString ma_;
  QString thongBao_;
  std::optional<QString> goiY_;
  std::optional<QString> chiTiet_;
  bool traLoiLa_ = false;
};

namespace loi_api {
// Never throws.
LoiApi loiDeHieu(std::exception_ptr failure);
// Whether a failed request is known not to have been carried out: the back end answered no (an
// envelope without success, or a status of 400 and above but 502 and 504, a gateway that lost
// the answer). A transport failure, a time-out, a cut or unreadable answer leave it open.
bool biTuChoi(std::exception_ptr failure);
// The HTTP status of a failed request that had an answer (ApiException); none for anything else.
std::optional<int> trangThai(std::exception_ptr failure);
// The back end refused the session (401 or 403), not the request: it never looked for the
// request's id, so the outcome of a request with an effect stays open.
bool phienBiTuChoi(std::exception_ptr failure);
std::optional<QString> lamGi(const QString& code);
QString tenO(const QString& field);
std::optional<QString> gonLai(const std::optional<QString>& text);
}  // namespace loi_api
