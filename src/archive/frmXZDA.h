#pragma once

#include <QDialog>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QToolBar;

// One employee's master record: viewed, added, changed or deleted, with the photo; the family,
// resume and honour entries shown read-only.
class frmXZDA final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kBoxes = 33;
    explicit frmXZDA(QWidget* parent = nullptr);
    ~frmXZDA() override;
    // Opens the employee gZgid (gEditExisting = 1) or prepares for new ones; false (after a
    // message) when the employee cannot be read.
    bool load();

    QLineEdit* box(int index) const { return Text1[index]; }
    QString photoPath() const { return mPhotoPath; }
    bool photoShown() const; // a photo rather than the placeholder

public Q_SLOTS:
    void Toolbar1_ButtonClick(QAction* button);
    void Combo1_Click(int index);
    void cmdADDPHO_Click();
    void cmdDELPHO_Click();
    void Image1_DblClick();

Q_SIGNALS:
    // Sent when the dialog closes after at least one save, so the browser reloads its list.
    void recordsSaved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void Text1_GotFocus(int index);
    void Text1_LostFocus(int index);
    void ShowLookup(int index, const QStringList& values);
    void save();
    void remove();
    void setEditable(bool on);
    void showPhoto(const QString& file);
    void showPlaceholder();
    QAction* action(const QString& key) const;

    QToolBar* Toolbar1;
    QTabWidget* SSTab1;
    QGroupBox* Frame1;
    QLineEdit* Text1[kBoxes];
    QComboBox* Combo1;
    QLabel* Image1;
    QPushButton* cmdADDPHO;
    QPushButton* cmdDELPHO;
    QTableView* m_lists[3];
    QString mPhotoPath;
    int mLookupIndex = -1;
    bool mChanged = false;
    bool m_existing = false;
    bool m_hasPhoto = false;
    bool m_checkingNumber = false;
};
