/*
 * Renders marker notes as text by walking two nested QMaps, whose sorted keys put attachments and
 * markers in ascending order.
 */
#include "issue_details.h"

namespace quibbet {

QString withoutJiraAnnotationNotesText(const MarkerNotes& notes) {
    QString text;
    for (auto position = notes.begin(); position != notes.end(); ++position) {
        if (position.key() != 0) {
            text += QLatin1Char('\n');
        }
        // Positions count from 0, so key 0 reads "Attachment 1"; marker numbers print as stored.
        text += QStringLiteral("Attachment ") + QString::number(position.key() + 1);
        for (auto marker = position->begin(); marker != position->end(); ++marker) {
            text += QStringLiteral("\n  ") + QString::number(marker.key()) + QStringLiteral(". ") +
                    marker.value();
        }
    }
    return text;
}

}  // namespace quibbet
