/*
 * Fills the VAT table from four multipliers and answers lookups by row and column; the other three
 * readings are computed from the multiplier, so a rate is changed in one place.
 */
#include "services/afa.h"

namespace services {
namespace {

// 18.00 reads as 18, 0.270 as 0.27: the readings carry no zeros of their own.
core::Decimal without_trailing_zeros(core::Decimal d)
{
    // The scale test ends the loop for zero, whose mantissa always divides by 10: 0.00 becomes 0.
    while (d.scale() > 0 && d.mantissa() % 10 == 0)
        d = core::Decimal(d.mantissa() / 10, d.scale() - 1);
    return d;
}

} // namespace

void cAFA::Inicializalas(bool)
{
    aafakulcsok = {core::Decimal(118, 2), core::Decimal(125, 2), core::Decimal(127, 2), core::Decimal(100, 2)};
    const core::Decimal one = core::Decimal::from_int(1);
    const core::Decimal hundred = core::Decimal::from_int(100);
    for (int i = 0; i < count; ++i) {
        const core::Decimal m = aafakulcsok[static_cast<size_t>(i)];
        // 1.27 * 100 - 100 is 27.00, stripped to 27; the last row, 1.00, gives 0 and the caption
        // "0%".
        const core::Decimal percentage = without_trailing_zeros(m * hundred - hundred);
        aafak[static_cast<size_t>(i)] = {core::Value(m), core::Value(percentage), core::Value(without_trailing_zeros(m - one)),
                                        core::Value(QString::number(percentage.to_int64()) + u'%')};
    }
}

core::Value cAFA::AFAx(int x, int y) const
{
    if (x < 1 || x > count || y < 1 || y > 4)
        return {};
    return aafak[static_cast<size_t>(x - 1)][static_cast<size_t>(y - 1)];
}

core::Decimal cAFA::afa(int x) const
{
    if (x < 1 || x > count)
        return core::Decimal::from_int(1);
    return aafakulcsok[static_cast<size_t>(x - 1)];
}

cAFA &oafa()
{
    static cAFA table;
    return table;
}

} // namespace services
