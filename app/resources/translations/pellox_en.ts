<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <!-- The overview figures' English is in app/client/EnglishTexts.cpp, shared with pelloxctl. -->
    <message id="failed">
        <source>Upload failed</source>
        <translation>Upload failed</translation>
    </message>
    <message id="error1">
        <source>Pellox could not report</source>
        <translation>Pellox could not report</translation>
    </message>
    <message id="error2">
        <source> because this address is not valid:</source>
        <translation> because this address is not valid:</translation>
    </message>
    <message id="close">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="tabOverview">
        <source>Battery</source>
        <translation>Battery</translation>
    </message>
    <message id="tabAnalysis">
        <source>Analysis</source>
        <translation>Analysis</translation>
    </message>
    <message id="tabSearch">
        <source>Search</source>
        <translation>Search</translation>
    </message>
    <message id="tabSettings">
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message id="averageBatteryDrain">
        <source>Average Battery Drain</source>
        <translation>Average Battery Drain</translation>
    </message>
    <message id="noAveragesYet">
        <source>No averages yet</source>
        <translation>No averages yet</translation>
    </message>
    <message id="noCulprits">
        <source>No culprits yet</source>
        <translation>No culprits yet</translation>
    </message>
    <message id="hide">
        <source>Hide</source>
        <translation>Hide</translation>
    </message>
    <message id="hide?">
        <source>Hide the culprit</source>
        <translation>Hide the culprit</translation>
    </message>
    <message id="yes">
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message id="no">
        <source>No</source>
        <translation>No</translation>
    </message>
    <message id="clearAllLogs">
        <source>Clear all logs</source>
        <translation>Clear all logs</translation>
    </message>
    <message id="clear?">
        <source>Clear every culprit from the list? The graph and the hidden culprits stay.</source>
        <translation>Clear every culprit from the list? The graph and the hidden culprits stay.</translation>
    </message>
    <message id="clear">
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message id="culprits">
        <source>Culprits</source>
        <translation>Culprits</translation>
    </message>
    <message id="flagExplanation">
        <source>Orange ! : known to drain the battery.
Red ! : known to drain the battery badly.
Blue ✓ : not known to drain the battery.
Grey ? : not known to the database.
&quot;Discharge Increase&quot;: the drain rose, and no package is named.</source>
        <translation>Orange ! : known to drain the battery.
Red ! : known to drain the battery badly.
Blue ✓ : not known to drain the battery.
Grey ? : not known to the database.
&quot;Discharge Increase&quot;: the drain rose, and no package is named.</translation>
    </message>
    <message id="infoButton">
        <source>Flags</source>
        <translation>Flags</translation>
    </message>
    <message id="clearButton">
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message id="overviewHeading">
        <source>Battery</source>
        <translation>Battery</translation>
    </message>
    <message id="overviewSubheading">
        <source>Live readings, refreshed every five seconds</source>
        <translation>Live readings, refreshed every five seconds</translation>
    </message>
    <message id="comingSoon">
        <source>This screen is on its way.</source>
        <translation>This screen is on its way.</translation>
    </message>
    <message id="acceptPolicy">
        <source>Accept</source>
        <translation>Accept</translation>
    </message>
    <message id="declinePolicy">
        <source>Decline</source>
        <translation>Decline</translation>
    </message>
    <message id="policyLoading">
        <source>Loading the privacy policy…</source>
        <translation>Loading the privacy policy…</translation>
    </message>
    <message id="policyUnavailable">
        <source>The privacy policy could not be loaded. Pellox uploads nothing unless you accept it: with your consent it sends the identifier of each package it blames for a rise in idle drain, with an identifier derived for this app from your machine's id. You can answer now, and change your answer later in the settings.</source>
        <translation>The privacy policy could not be loaded. Pellox uploads nothing unless you accept it: with your consent it sends the identifier of each package it blames for a rise in idle drain, with an identifier derived for this app from your machine's id. You can answer now, and change your answer later in the settings.</translation>
    </message>
    <message id="privacyPolicyTitle">
        <source>Privacy Policy</source>
        <translation>Privacy Policy</translation>
    </message>
</context>
</TS>
