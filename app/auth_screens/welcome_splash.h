#pragma once

#include <QCoroTask>
#include <QWidget>
#include <chrono>

class QTimer;

namespace quibbet {

class WelcomeAnimation;

// The first screen ("/"): the welcome animation, then, after a short wait, the
// decision where the stored session leads: the report screen, the Jira choice,
// the settings or the landing screen.
class WelcomeSplash : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultDelay{3000};
    // How long the start-up waits for Atlassian's site list before it goes on
    // with what is stored.
    static constexpr std::chrono::milliseconds kSiteFetchLimit{20000};

    explicit WelcomeSplash(std::chrono::milliseconds delay = kDefaultDelay,
                           std::chrono::milliseconds siteFetchLimit = kSiteFetchLimit,
                           QWidget* parent = nullptr);

    WelcomeAnimation* animation() const { return m_animation; }

private:
    enum class SiteFetch { Fetched, Refused, Unreachable };

    QCoro::Task<void> decide();
    QCoro::Task<SiteFetch> fetchSites();
    void signOutToLanding();
    void replaceWith(const QString& route);

    WelcomeAnimation* m_animation;
    QTimer* m_timer;
    std::chrono::milliseconds m_siteFetchLimit;
    bool m_decided = false;
};

}  // namespace quibbet
