#pragma once

// The results that the windows show, worded once for every engine.
namespace register_wording {

inline constexpr const char* kTenantConflict =
    "ce locataire a été modifié ou supprimé ailleurs depuis son affichage";
inline constexpr const char* kCompanyConflict =
    "la société a été modifiée ailleurs depuis son affichage";

}  // namespace register_wording
