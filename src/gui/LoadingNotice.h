#pragma once

#include <QWidget>

// The notice shown while a document window loads its data.
class LoadingNotice final : public QWidget {
    Q_OBJECT
public:
    explicit LoadingNotice(QWidget* mainWindow);
};
