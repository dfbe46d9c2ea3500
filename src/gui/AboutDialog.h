#pragma once

#include <QDialog>

// The about box: title, version and credits.
class AboutDialog final : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
};
