#pragma once
// The web-analytics service: counts page views under the app's property. A device without it reports
// itself unsupported and hands out no tracker. All calls happen on the one game thread.
#include <memory>
#include <string>

namespace platform {

class AnalyticsTracker {
  public:
    virtual ~AnalyticsTracker() = default;
    virtual void trackPageView(const std::string& page) = 0;
};

class AnalyticsService {
  public:
    virtual ~AnalyticsService() = default;
    virtual bool isSupported() = 0;
    // A tracker for the property (account number and property index); null when unsupported.
    virtual std::unique_ptr<AnalyticsTracker> getTracker(const std::string& propertyId) = 0;
};

}  // namespace platform
