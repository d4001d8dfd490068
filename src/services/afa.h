#pragma once

#include "core/decimal.h"
#include "core/value.h"

#include <array>

namespace services {

// The VAT table: four rates, each in four readings (multiplier, percentage,
// fraction, caption). Row 3 is the standard rate: a net fee times afa(3) is the
// gross fee. Rows and columns run from 1 to 4.
class cAFA {
public:
    cAFA() { Inicializalas(); }

    static constexpr int count = 4;

    // Fills the table again. Both modes give the same rates: the special mode has
    // no values of its own.
    void Inicializalas(bool pspecialismod = false);
    // Column 1 the multiplier (1.27), 2 the percentage (27), 3 the fraction (0.27),
    // 4 the caption ("27%"); null outside the table.
    core::Value AFAx(int x, int y) const;
    // The multiplier of row x; 1 outside the table.
    core::Decimal afa(int x) const;

    std::array<core::Decimal, count> aafakulcsok;
    std::array<std::array<core::Value, 4>, count> aafak;
};

// The program's one VAT table.
cAFA &oafa();

} // namespace services
