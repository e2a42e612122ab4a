#pragma once

#include "engine/session.h"

#include <QDialog>

namespace controls {
class RecordButtonSet;
}
namespace services {
class Grid;
}

namespace shop {

// pro_pro (form object Form1): a plain one-to-many sale form on the ready-made
// record form: the sale's employee, client and date, a grid of its lines
// with four editable columns, and the full record button set on the lines.
// Modeless; nothing in the program opens it.
class ProPro : public QDialog
{
    Q_OBJECT
public:
    explicit ProPro(QWidget *parent = nullptr);
    ~ProPro() override;

    engine::Session &session() { return m_session; }
    services::Grid *grid() const { return m_grid; }
    controls::RecordButtonSet *buttons() const { return m_buttons; }

private:
    void relate();

    engine::Session m_session;
    services::Grid *m_grid = nullptr;
    controls::RecordButtonSet *m_buttons = nullptr;
};

// Registers pro_pro by its name; opening shows it modelessly.
void registerProPro();

} // namespace shop
