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
    <message id="privacyPolicyTitle">
        <source>Privacy Policy</source>
        <translation>Privacy Policy</translation>
    </message>
</context>
</TS>
