#pragma once

#include <QDialog>

// The about box: title, version and credits.
class frmAbout final : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);
};
