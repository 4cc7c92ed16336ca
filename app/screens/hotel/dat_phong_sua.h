#pragma once
// The date-time field of the booking dialogs with its date and time pickers, and the sub-dialogs
// of the booking detail over the states of hotel/dat_phong_sua: edit, cancel / no-show, deposit
// and added room. Each sub-dialog closes with its request body (a Json in the QVariant) or none.
#include <functional>
#include <optional>

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QVariant>
#include <QWidget>

#include "hotel/dat_phong_ban_ghi.h"

// A read-only field with its label, a calendar icon and the value as "dd/MM/yyyy HH:mm". A tap
// opens the date picker, then the time picker (dismissed: the hour and minute kept), and calls
// doi with the picked date-time; a dismissed date picker changes nothing.
QWidget* oNgayGio(const QString& nhan, const QDateTime& luc, std::function<void(const QDateTime&)> doi);
// The pickers: they close with the QDate (QTime) chosen, or none.
QWidget* hopChonNgay(const QDate& luc, const QDate& dau, const QDate& cuoi);
QWidget* hopChonGio(const QTime& luc);

QWidget* hopSuaDon(const ChiTietDon& don);
QWidget* hopHuyDon(const ChiTietDon& don);
QWidget* hopCocDat(const QList<PhuongThuc>& dsCach);
QWidget* hopThemPhongDat(const FormDat& form);

// The request body a sub-dialog closed with, or none.
std::optional<Json> thanCuaHop(const std::optional<QVariant>& ketQua);
