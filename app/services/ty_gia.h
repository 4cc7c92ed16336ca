#pragma once
// The process-wide base currency, rates and currency decimals: conversion, rounding, formatting.
#include <memory>
#include <optional>
#include <utility>

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "base/doc_json.h"
#include "base/dong_ho.h"

class AppDb;
class PosApi;

class TyGia {
 public:
  // Code → units of that currency per 1 unit of the base, in insertion order.
  using Bang = QList<std::pair<QString, double>>;

  TyGia() = delete;

  static QString goc;
  static Bang bang;
  static QMap<QString, int> soLeCua;
  static std::optional<QDateTime> capNhatLuc;

  // Back to the built-in values.
  static void veMacDinh();

  // Takes base, rates and decimals from the "data" of the currencies reply; false when refused.
  static bool tuApi(const Json& data);
  // Restores the state from the stored text; unreadable text is ignored.
  static void giaiMa(std::optional<QString> text);
  // The stored form of the present state.
  static QString maHoa();

  static int soLe(const QString& code);
  static double tron(const QString& code, double x);
  static std::optional<double> cua(const QString& code);
  static std::optional<double> tuGoc(const QString& code, double x);
  static QString dang(const QString& code, double x);
  // The number of dang alone: rounded to the currency's decimals, grouped, no code.
  static QString so(const QString& code, double x);
  static QString coKyHieu(double x);
  static QStringList tienQuan(std::optional<QStringList> list);
  static QString quyDoiChu(const QStringList& list, double x);
};

namespace ty_gia {

// The local setting that holds TyGia::maHoa of the last accepted refresh.
inline constexpr const char* kKhoa = "ty_gia.khr";
// The time limit of the back-end call.
inline constexpr int kHanMs = 6000;

// The exchange-rate refresh: restores the rates stored under kKhoa, then asks the back end
// (hanMs limit); an answer that TyGia::tuApi accepts sets TyGia::capNhatLuc to the clock's now
// and is stored under kKhoa. A time-out, a failure or a refused answer changes nothing more and
// writes nothing. Runs alongside another refresh; never throws.
QCoro::Task<> napTyGia(std::shared_ptr<AppDb> db, PosApi* api, int hanMs = kHanMs, Clock clock = {});

}  // namespace ty_gia
