#pragma once
// The root's choice of the first screen: the sales screen when a session is signed in, else the
// sign-in screen.
class QWidget;

QWidget* manHinhDau(QWidget* parent);
