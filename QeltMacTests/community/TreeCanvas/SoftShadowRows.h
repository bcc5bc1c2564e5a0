#pragma once
// What a soft shadow's rows below a shape read: each row lighter than the one above it
// until the shadow is all but gone, and gone at the end.

#include <gtest/gtest.h>

#include <vector>

namespace qelt::test {

inline void expectFadesRowByRow(const std::vector<int>& alphas)
{
    for (size_t i = 1; i < alphas.size(); ++i) {
        if (alphas[i - 1] > 2)
            EXPECT_LT(alphas[i], alphas[i - 1]) << "row " << i;
        else
            EXPECT_LE(alphas[i], alphas[i - 1]) << "row " << i;
    }
    if (!alphas.empty()) {
        EXPECT_LE(alphas.back(), 1);
    }
}

} // namespace qelt::test
