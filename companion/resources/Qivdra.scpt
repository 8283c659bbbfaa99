-- Velk Dravo ribbon helper. The add-in's ribbon buttons call openLink with a "qivdra:" link,
-- which starts the companion (or hands the link to the one already running).
on openLink(theLink)
	open location theLink
end openLink
