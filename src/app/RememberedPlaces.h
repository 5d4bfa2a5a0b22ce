#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace orvalis {

class Settings;

// Keeps the size and place of added windows (the overview, ...) in settings: a window
// is put back where it was when it is taken in, and its place is written when it is
// hidden, shortly after it was moved or resized, and when this object goes. A window
// never kept keeps its own size. settings must outlive this object.
class RememberedPlaces : public QObject {
public:
    explicit RememberedPlaces(Settings& settings);
    ~RememberedPlaces() override;

    // Puts window where it was last kept under name, and keeps its place from now on;
    // false when none was kept (the window stands where it was).
    bool Keep(QWidget& window, const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Kept {
        QPointer<QWidget> window;
        QString name;
        bool moved = false;
    };

    void Save(Kept& kept);
    void SaveMoved();

    Settings& settings_;
    std::vector<Kept> kept_;
    QTimer settle_; // a drag moves a window many times: written once it rests
};

} // namespace orvalis
