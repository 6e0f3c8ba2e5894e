<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <!-- The overview figures' English is in app/client/EnglishTexts.cpp, shared with pelloxctl. -->
    <message id="failed">
        <source>Something went wrong</source>
        <translation>Something went wrong</translation>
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
        <source>Are you sure?</source>
        <translation>Are you sure?</translation>
    </message>
    <message id="clear">
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message id="changesBeforeRise">
        <source>What changed before this rise</source>
        <translation>What changed before this rise</translation>
    </message>
    <message id="nothingChanged">
        <source>Nothing changed: look at what runs</source>
        <translation>Nothing changed: look at what runs</translation>
    </message>
    <message id="drainPerKernel">
        <source>Idle drain per kernel</source>
        <translation>Idle drain per kernel</translation>
    </message>
    <message id="sleepSection">
        <source>Sleep</source>
        <translation>Sleep</translation>
    </message>
    <message id="sleepSectionDetail">
        <source>Drain while asleep, newest first</source>
        <translation>Drain while asleep, newest first</translation>
    </message>
    <message id="abnormalSleep">
        <source>Abnormal</source>
        <translation>Abnormal</translation>
    </message>
    <message id="changesBeforeSleep">
        <source>What changed before this sleep</source>
        <translation>What changed before this sleep</translation>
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
    <message id="cancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="respring">
        <source>Restart the recorder</source>
        <translation>Restart the recorder</translation>
    </message>
    <message id="areYouSureRespring">
        <source>Every log and setting is removed, and the recorder starts afresh. This cannot be undone.</source>
        <translation>Every log and setting is removed, and the recorder starts afresh. This cannot be undone.</translation>
    </message>
    <message id="recorderSection">
        <source>Recorder</source>
        <translation>Recorder</translation>
    </message>
    <message id="displaySection">
        <source>Display and reports</source>
        <translation>Display and reports</translation>
    </message>
    <message id="dataSection">
        <source>Data</source>
        <translation>Data</translation>
    </message>
    <message id="appSection">
        <source>App</source>
        <translation>App</translation>
    </message>
    <message id="aboutSection">
        <source>About</source>
        <translation>About</translation>
    </message>
    <message id="averageTime">
        <source>Averaging period</source>
        <translation>Averaging period</translation>
    </message>
    <message id="sensitivity">
        <source>Sensitivity</source>
        <translation>Sensitivity</translation>
    </message>
    <message id="barCount">
        <source>Bars in the graph</source>
        <translation>Bars in the graph</translation>
    </message>
    <message id="oledMode">
        <source>Pure black dark mode (OLED)</source>
        <translation>Pure black dark mode (OLED)</translation>
    </message>
    <message id="dailyReport">
        <source>Daily report</source>
        <translation>Daily report</translation>
    </message>
    <message id="exportData">
        <source>Export data</source>
        <translation>Export data</translation>
    </message>
    <message id="appIcon">
        <source>App icon</source>
        <translation>App icon</translation>
    </message>
    <message id="licenses">
        <source>Licences</source>
        <translation>Licences</translation>
    </message>
    <message id="pelloxAccount">
        <source>Pellox on social media</source>
        <translation>Pellox on social media</translation>
    </message>
    <message id="creditOne">
        <source>Made by</source>
        <translation>Made by</translation>
    </message>
    <message id="creditTwo">
        <source>Artwork by</source>
        <translation>Artwork by</translation>
    </message>
    <message id="donate">
        <source>Support the project</source>
        <translation>Support the project</translation>
    </message>
    <message id="community">
        <source>Community chat</source>
        <translation>Community chat</translation>
    </message>
    <message id="emailSupport">
        <source>E-mail support</source>
        <translation>E-mail support</translation>
    </message>
    <message id="exportTitle">
        <source>Export data</source>
        <translation>Export data</translation>
    </message>
    <message id="copyExport">
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message id="saveExport">
        <source>Save…</source>
        <translation>Save…</translation>
    </message>
    <message id="exportSave">
        <source>Save the export</source>
        <translation>Save the export</translation>
    </message>
    <message id="exportFailed">
        <source>Export not saved</source>
        <translation>Export not saved</translation>
    </message>
    <message id="exportFailedMessage">
        <source>The export could not be written to</source>
        <translation>The export could not be written to</translation>
    </message>
    <message id="original">
        <source>Original</source>
        <translation>Original</translation>
    </message>
    <message id="3d">
        <source>3D Battery</source>
        <translation>3D Battery</translation>
    </message>
    <message id="white">
        <source>White</source>
        <translation>White</translation>
    </message>
    <message id="rainbow">
        <source>Rainbow</source>
        <translation>Rainbow</translation>
    </message>
    <message id="rainbow+">
        <source>Rainbow Bars</source>
        <translation>Rainbow Bars</translation>
    </message>
    <message id="purple">
        <source>Purple</source>
        <translation>Purple</translation>
    </message>
    <message id="glyph">
        <source>Glyph</source>
        <translation>Glyph</translation>
    </message>
    <message id="credit">
        <source>The launcher shows the new icon once it reloads its entries; some desktops need you to log in again.</source>
        <translation>The launcher shows the new icon once it reloads its entries; some desktops need you to log in again.</translation>
    </message>
    <message id="error3">
        <source>Pellox could not switch to the icon</source>
        <translation>Pellox could not switch to the icon</translation>
    </message>
    <message id="error4">
        <source>because</source>
        <translation>because</translation>
    </message>
    <message id="iconUnknown">
        <source>it is not one of Pellox&apos;s icons.</source>
        <translation>it is not one of Pellox&apos;s icons.</translation>
    </message>
    <message id="iconEntryNotWritten">
        <source>it could not write the desktop entry</source>
        <translation>it could not write the desktop entry</translation>
    </message>
    <message id="iconEntryNotRemoved">
        <source>it could not remove the desktop entry</source>
        <translation>it could not remove the desktop entry</translation>
    </message>
    <message id="monitorNotRunning">
        <source>Pellox&apos;s monitor is not running, so nothing is being recorded.</source>
        <translation>Pellox&apos;s monitor is not running, so nothing is being recorded.</translation>
    </message>
    <message id="startMonitor">
        <source>Start the monitor</source>
        <translation>Start the monitor</translation>
    </message>
    <message id="startingMonitor">
        <source>Starting the monitor…</source>
        <translation>Starting the monitor…</translation>
    </message>
    <message id="monitorStartNoAnswer">
        <source>The monitor was started but does not answer.</source>
        <translation>The monitor was started but does not answer.</translation>
    </message>
    <message id="monitorCommand">
        <source>To start it, run this in a terminal:</source>
        <translation>To start it, run this in a terminal:</translation>
    </message>
    <message id="lastRead">
        <source>Last read %1</source>
        <translation>Last read %1</translation>
    </message>
    <message id="notReadYet">
        <source>Nothing read yet</source>
        <translation>Nothing read yet</translation>
    </message>
</context>
</TS>
