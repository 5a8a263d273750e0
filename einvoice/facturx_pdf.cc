#include "einvoice/facturx_pdf.h"

#include "invoices/atomic_file.h"
#include "invoices/invoice_page.h"

#include <cairo-pdf.h>
#include <glib.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <exception>

#ifndef VELMORA_SRGB_PROFILE
#define VELMORA_SRGB_PROFILE "/usr/share/color/icc/sRGB.icc"
#endif
const char* const kSrgbProfilePath = VELMORA_SRGB_PROFILE;

namespace {

constexpr const char* kAttachment = "factur-x.xml";

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

bool draw_page(const Invoice& invoice, std::string& pdf, std::string& error) {
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(append, &pdf, invoice_page::kWidth, invoice_page::kHeight);
  cairo_t* cr = cairo_create(surface);
  {
    InvoicePainter painter(cr);
    painter.draw(invoice, 1.0);
    cairo_show_page(cr);
  }
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) error = cairo_status_to_string(status);
  return status == CAIRO_STATUS_SUCCESS;
}

std::string escaped(const std::string& text) {
  gchar* e = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
  std::string out = e;
  g_free(e);
  return out;
}

std::string pdf_date(const CalendarDate& d) {
  char text[32];
  std::snprintf(text, sizeof text, "D:%04d%02d%02d000000Z", d.year, d.month, d.day);
  return text;
}

}  // namespace

std::string facturx_xmp(const std::string& title, const CalendarDate& d) {
  char date[32];
  std::snprintf(date, sizeof date, "%04d-%02d-%02dT00:00:00Z", d.year, d.month, d.day);
  const auto property = [](const char* name, const char* description) {
    return std::string("      <rdf:li rdf:parseType=\"Resource\">\n"
                       "       <pdfaProperty:name>") + name + "</pdfaProperty:name>\n"
           "       <pdfaProperty:valueType>Text</pdfaProperty:valueType>\n"
           "       <pdfaProperty:category>external</pdfaProperty:category>\n"
           "       <pdfaProperty:description>" + description + "</pdfaProperty:description>\n"
           "      </rdf:li>\n";
  };
  return std::string("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
         " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         "  <rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
         "   <pdfaid:part>3</pdfaid:part>\n"
         "   <pdfaid:conformance>B</pdfaid:conformance>\n"
         "  </rdf:Description>\n"
         "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
         "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">") + escaped(title) +
         "</rdf:li></rdf:Alt></dc:title>\n"
         "  </rdf:Description>\n"
         "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
         "   <xmp:CreatorTool>Velmora</xmp:CreatorTool>\n"
         "   <xmp:CreateDate>" + date + "</xmp:CreateDate>\n"
         "   <xmp:ModifyDate>" + date + "</xmp:ModifyDate>\n"
         "   <xmp:MetadataDate>" + date + "</xmp:MetadataDate>\n"
         "  </rdf:Description>\n"
         "  <rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
         "   <pdf:Producer>Velmora</pdf:Producer>\n"
         "  </rdf:Description>\n"
         "  <rdf:Description rdf:about=\"\"\n"
         "    xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\"\n"
         "    xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\"\n"
         "    xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">\n"
         "   <pdfaExtension:schemas>\n"
         "    <rdf:Bag>\n"
         "     <rdf:li rdf:parseType=\"Resource\">\n"
         "      <pdfaSchema:schema>Factur-X PDFA Extension Schema</pdfaSchema:schema>\n"
         "      <pdfaSchema:namespaceURI>urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#</pdfaSchema:namespaceURI>\n"
         "      <pdfaSchema:prefix>fx</pdfaSchema:prefix>\n"
         "      <pdfaSchema:property>\n"
         "       <rdf:Seq>\n" +
         property("DocumentFileName", "The name of the embedded XML document") +
         property("DocumentType", "The type of the hybrid document in capital letters, e.g. INVOICE or ORDER") +
         property("Version", "The actual version of the standard applying to the embedded XML document") +
         property("ConformanceLevel", "The conformance level of the embedded XML document") +
         "       </rdf:Seq>\n"
         "      </pdfaSchema:property>\n"
         "     </rdf:li>\n"
         "    </rdf:Bag>\n"
         "   </pdfaExtension:schemas>\n"
         "  </rdf:Description>\n"
         "  <rdf:Description rdf:about=\"\" xmlns:fx=\"urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#\">\n"
         "   <fx:DocumentType>INVOICE</fx:DocumentType>\n"
         "   <fx:DocumentFileName>factur-x.xml</fx:DocumentFileName>\n"
         "   <fx:Version>1.0</fx:Version>\n"
         "   <fx:ConformanceLevel>EN 16931</fx:ConformanceLevel>\n"
         "  </rdf:Description>\n"
         " </rdf:RDF>\n"
         "</x:xmpmeta>\n"
         "<?xpacket end=\"w\"?>";
}

bool facturx_pdf(const Invoice& invoice, const std::string& xml, std::string& pdf,
                 std::string& error) {
  std::string page;
  if (!draw_page(invoice, page, error)) return false;
  gchar* icc = nullptr;
  gsize icc_size = 0;
  if (!g_file_get_contents(kSrgbProfilePath, &icc, &icc_size, nullptr)) {
    error = std::string("le profil de couleurs sRGB « ") + kSrgbProfilePath +
            " » manque (paquet Debian icc-profiles-free)";
    return false;
  }
  const std::string profile(icc, icc_size);
  g_free(icc);

  try {
    QPDF doc;
    doc.setSuppressWarnings(true);
    doc.processMemoryFile("page.pdf", page.data(), page.size());
    QPDFObjectHandle catalog = doc.getRoot();
    // cairo leaves the map of its TrueType CID fonts implicit (Identity);
    // PDF/A wants it said.
    for (QPDFObjectHandle& object : doc.getAllObjects()) {
      if (object.isDictionary() && object.getKey("/Subtype").isNameAndEquals("/CIDFontType2") &&
          !object.hasKey("/CIDToGIDMap"))
        object.replaceKey("/CIDToGIDMap", QPDFObjectHandle::newName("/Identity"));
    }
    // PDF/A wants the document information and the XMP to agree: the XMP
    // alone says it.
    doc.getTrailer().removeKey("/Info");

    const std::string title = "Facture " + invoice.number.value_or("") + " " + invoice.tenant.company;
    QPDFObjectHandle metadata = doc.newStream(facturx_xmp(title, invoice.issue_date));
    metadata.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
    metadata.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
    catalog.replaceKey("/Metadata", metadata);

    QPDFObjectHandle icc_stream = doc.newStream(profile);
    icc_stream.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(3));
    QPDFObjectHandle intent = QPDFObjectHandle::newDictionary();
    intent.replaceKey("/Type", QPDFObjectHandle::newName("/OutputIntent"));
    intent.replaceKey("/S", QPDFObjectHandle::newName("/GTS_PDFA1"));
    intent.replaceKey("/OutputConditionIdentifier", QPDFObjectHandle::newString("sRGB IEC61966-2.1"));
    intent.replaceKey("/Info", QPDFObjectHandle::newString("sRGB IEC61966-2.1"));
    intent.replaceKey("/DestOutputProfile", icc_stream);
    QPDFObjectHandle intents = QPDFObjectHandle::newArray();
    intents.appendItem(doc.makeIndirectObject(intent));
    catalog.replaceKey("/OutputIntents", intents);

    QPDFEFStreamObjectHelper embedded = QPDFEFStreamObjectHelper::createEFStream(doc, xml);
    embedded.setSubtype("text/xml");
    const std::string date = pdf_date(invoice.issue_date);
    embedded.setCreationDate(date);
    embedded.setModDate(date);
    QPDFFileSpecObjectHelper entry = QPDFFileSpecObjectHelper::createFileSpec(doc, kAttachment, embedded);
    entry.setDescription("Factur-X invoice");
    QPDFObjectHandle entry_object = doc.makeIndirectObject(entry.getObjectHandle());
    entry_object.replaceKey("/AFRelationship", QPDFObjectHandle::newName("/Alternative"));
    QPDFEmbeddedFileDocumentHelper(doc).replaceEmbeddedFile(kAttachment, QPDFFileSpecObjectHelper(entry_object));
    QPDFObjectHandle associated = QPDFObjectHandle::newArray();
    associated.appendItem(entry_object);
    catalog.replaceKey("/AF", associated);

    QPDFWriter writer(doc);
    writer.setOutputMemory();
    writer.setMinimumPDFVersion("1.7");
    // cairo's streams stay as drawn; the XMP must not be filtered.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
    writer.setDeterministicID(true);
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    pdf.assign(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  } catch (const std::exception& e) {
    error = std::string("la structure PDF/A-3 n'a pas pu être faite (") + e.what() + ")";
    return false;
  }
  return true;
}

bool write_facturx_pdf(const std::string& path, const Invoice& invoice, const std::string& xml,
                       std::string& error) {
  const std::string failed = "« " + path + " » n'a pas pu être écrit : ";
  std::string pdf;
  if (!facturx_pdf(invoice, xml, pdf, error)) {
    error = failed + error;
    return false;
  }
  if (!write_file_atomically(path, pdf, 0666, error)) {
    error = failed + error;
    return false;
  }
  return true;
}
