#pragma once

#include <QWidget>

// The notice shown while a document window loads its data.
class frmLoading final : public QWidget {
    Q_OBJECT
public:
    explicit frmLoading(QWidget* mainWindow);
};
