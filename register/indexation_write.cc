#include "register/indexation_write.h"

IndexationWrite add_index_values_with(IndexationSteps& steps, const std::vector<IndexValue>& values) {
  IndexationWrite write;
  for (const IndexValue& value : values) {
    std::optional<IndexValue> kept;
    if (!steps.read_value(value.series, value.quarter, kept)) return {IndexationWrite::End::engine_failed, "", false};
    if (kept) {
      if (kept->hundredths != value.hundredths)
        return {IndexationWrite::End::refused,
                value.name() + " : " + format_index_number(kept->hundredths) + " déjà saisi, " +
                    format_index_number(value.hundredths) + " diffère ; rien n'a été ajouté",
                false};
      if (!value.published || kept->published == value.published) continue;
      if (kept->published)
        return {IndexationWrite::End::refused,
                value.name() + " : publié le " + kept->published->french() + " d'après la valeur gardée, le " +
                    value.published->french() + " d'après celle-ci ; rien n'a été ajouté",
                false};
      if (!steps.set_published(value)) return {IndexationWrite::End::engine_failed, "", false};
      write.added = true;
      continue;
    }
    if (value.hundredths <= 0)
      return {IndexationWrite::End::refused, value.name() + " : valeur hors limites ; rien n'a été ajouté", false};
    if (!steps.insert_value(value)) return {IndexationWrite::End::engine_failed, "", false};
    write.added = true;
  }
  return write;
}

IndexationWrite record_revision_with(IndexationSteps& steps, const RevisionEntry& entry) {
  if (entry.tenant.empty())
    return {IndexationWrite::End::refused, "« Code Comptable » non renseigné : la révision ne peut être gardée",
            false};
  std::vector<RevisionEntry> entries;
  if (!steps.revisions_of(entry.tenant, entry.year, entries)) return {IndexationWrite::End::engine_failed, "", false};
  const RevisionHistory history(entries);
  const RevisionEntry* done = history.in_force(entry.tenant, entry.year);
  if (entry.kind == RevisionKind::revision && done)
    return {IndexationWrite::End::refused,
            "Révision " + std::to_string(entry.year) + " déjà appliquée (enregistrée le " + done->recorded.french() +
                ")",
            false};
  if (entry.kind == RevisionKind::undo && !done)
    return {IndexationWrite::End::refused, "Aucune révision " + std::to_string(entry.year) + " à annuler", false};
  if (!steps.insert_revision(entry, static_cast<int>(entries.size()) + 1))
    return {IndexationWrite::End::engine_failed, "", false};
  return {IndexationWrite::End::done, "", true};
}

std::optional<bool> tenant_write_goes_on(const IndexationWrite& recorded, TenantSteps::Failure& failure) {
  switch (recorded.end) {
    case IndexationWrite::End::done:
      return true;
    case IndexationWrite::End::refused:
      failure = TenantSteps::Failure{RegisterResult::with(RegisterOutcome::refused, recorded.refusal),
                                     recorded.refusal, false};
      return false;
    case IndexationWrite::End::engine_failed:
      break;
  }
  return std::nullopt;
}
