<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="discharge">
        <source>Discharge</source>
        <translation>Discharge</translation>
    </message>
    <message id="drainingFromYourDevice">
        <source>Current flowing out of your battery right now</source>
        <translation>Current flowing out of your battery right now</translation>
    </message>
    <message id="charge">
        <source>Charge</source>
        <translation>Charge</translation>
    </message>
    <message id="chargingYourDevice">
        <source>Current flowing into your battery right now</source>
        <translation>Current flowing into your battery right now</translation>
    </message>
    <message id="cycles">
        <source>Charge cycles</source>
        <translation>Charge cycles</translation>
    </message>
    <message id="timesBeenCharged">
        <source>Full charges your battery has been through</source>
        <translation>Full charges your battery has been through</translation>
    </message>
    <message id="timeLeft">
        <source>Time left</source>
        <translation>Time left</translation>
    </message>
    <message id="estimateTillDeath">
        <source>Estimated time until your battery runs flat</source>
        <translation>Estimated time until your battery runs flat</translation>
    </message>
    <message id="timeTillCharged">
        <source>Estimated time until your battery is full</source>
        <translation>Estimated time until your battery is full</translation>
    </message>
    <message id="unknownState">
        <source>The battery's state can't be read right now</source>
        <translation>The battery's state can't be read right now</translation>
    </message>
    <message id="unknown">
        <source>Unknown</source>
        <translation>Unknown</translation>
    </message>
    <message id="health">
        <source>Health</source>
        <translation>Health</translation>
    </message>
    <message id="overallHealth">
        <source>Overall health of your battery</source>
        <translation>Overall health of your battery</translation>
    </message>
    <message id="great">
        <source>Great</source>
        <translation>Great</translation>
    </message>
    <message id="good">
        <source>Good</source>
        <translation>Good</translation>
    </message>
    <message id="poor">
        <source>Poor</source>
        <translation>Poor</translation>
    </message>
    <message id="temperature">
        <source>Temperature</source>
        <translation>Temperature</translation>
    </message>
    <message id="temperatureDesc">
        <source>Current temperature of your battery</source>
        <translation>Current temperature of your battery</translation>
    </message>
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
